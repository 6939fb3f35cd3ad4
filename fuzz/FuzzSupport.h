// Helpers for the fuzz targets: a private scratch folder and writing the input to a file there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzsupport {

// A folder of this process below /tmp (or $TMPDIR), created once and removed when the process ends normally.
inline const std::string& ScratchDir() {
    // Never destroyed, so that the exit handler can still read it.
    static const std::string* dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string d =
            std::string(base && *base ? base : "/tmp") + "/tarvel-fuzz-" + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        auto* path = new std::string(d + "/");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        return path;
    }();
    return *dir;
}

inline std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = ScratchDir() + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    return path;
}

// Two inputs in one: the first 4 bytes give the length of the first part (modulo what follows), the rest is
// split there. False when the input is shorter than the 4 bytes.
inline bool SplitInput(const std::uint8_t* data, std::size_t size, const std::uint8_t*& first,
                       std::size_t& firstSize, const std::uint8_t*& second, std::size_t& secondSize) {
    if (size < 4) return false;
    std::uint32_t split;
    std::memcpy(&split, data, 4);
    data += 4;
    size -= 4;
    split = size ? split % static_cast<std::uint32_t>(size + 1) : 0;
    first = data;
    firstSize = split;
    second = data + split;
    secondSize = size - split;
    return true;
}

} // namespace fuzzsupport
