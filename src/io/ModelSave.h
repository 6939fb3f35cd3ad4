// Saving a model through its WriteTo(sink): into memory, or into a file that replaces the target only when
// everything was written. A write that runs out of memory is a failure like any other, never an exception.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "io/FileIO.h"

namespace tarvel {

// A sink that appends to a byte vector.
struct TMemorySink {
    std::vector<std::uint8_t>& Out;
    bool Write(const void* p, std::uint64_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        Out.insert(Out.end(), b, b + n);
        return true;
    }
};

// write(sink) into memory: the bytes, or nothing when it failed.
template <typename TWrite> std::vector<std::uint8_t> SaveToMemoryWith(TWrite write) {
    std::vector<std::uint8_t> out;
    try {
        TMemorySink sink{out};
        if (!write(sink)) out.clear();
    } catch (const std::bad_alloc&) {
        out.clear();
    }
    return out;
}

// write(file) into a temporary file that is renamed over fileName when everything was written. Throws
// EFileError when the temporary file cannot be created.
template <typename TWrite> bool SaveToFileWith(const std::string& fileName, TWrite write) {
    TSafeFileWriter file(fileName);
    try {
        if (!write(file)) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file.Commit();
}

} // namespace tarvel
