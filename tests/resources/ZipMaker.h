// Crafted ZIP archives for the resource tests, written with libzip.
#pragma once

#include <string>
#include <vector>

namespace ziptest {

struct TZipEntry {
    std::string
        Name; // stored exactly as given (may hold "\", "..", a leading "/"; a trailing "/" makes a folder)
    std::string Data;
    bool Stored = false; // no compression (so that tests can find and damage the bytes)
};

// Writes the archive (replacing the file); throws std::runtime_error on failure.
void MakeZip(const std::string& path, const std::vector<TZipEntry>& entries);

// Writes a text file, creating its folders.
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

} // namespace ziptest
