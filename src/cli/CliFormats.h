// The file formats tarvel-cli knows. Each format supplies its own handlers; main.cpp dispatches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TCliFormat {
    const char* Name;
    // True when this format handles the file (by its first bytes or its name).
    bool (*Detect)(const std::string& path, const std::vector<std::uint8_t>& head);
    // Prints the summary (text or JSON); returns the exit code.
    int (*Info)(const std::string& path, bool json);
    // Reads in and writes out; returns the exit code. Null when the format cannot be written.
    int (*Resave)(const std::string& in, const std::string& out);
};

const std::vector<TCliFormat>& CliFormats();

// Shared by the handlers: "%.6g"-style number text with "." as decimal separator.
std::string Num(double v);
std::string Vec(float x, float y, float z);

// Each format's handlers (one file per format).
TCliFormat CliFormatMD3();
