// The file formats tarvel-cli knows. Each format registers its handlers from its own file
// (static const bool registered = RegisterCliFormat({...});); main.cpp dispatches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/uModelFormats.h"

namespace tarvel {

struct TCliFormat {
    const char* Name;
    // True when this format handles the file (by its first 16 bytes or its name).
    bool (*Detect)(const std::string& path, const std::vector<std::uint8_t>& head);
    // Prints the summary (text or JSON); returns the exit code.
    int (*Info)(const std::string& path, bool json);
    // Reads in and writes out; returns the exit code. Null when the format cannot be written.
    int (*Resave)(const std::string& in, const std::string& out);
};

bool RegisterCliFormat(const TCliFormat& format);
// In registration order, which is unspecified between files: Detect functions must not overlap.
const std::vector<TCliFormat>& CliFormats();

// True when the file's first bytes carry the ident of format in the table of the files Tarvel opens.
bool HasIdentOf(const std::vector<std::uint8_t>& head, TFileFormat format);

// Shared by the handlers: "%.6g"-style number text with "." as decimal separator.
std::string Num(double v);
std::string Vec(float x, float y, float z);

} // namespace tarvel
