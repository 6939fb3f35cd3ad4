// Screenshot files: 32-bit TGA pictures named "screenshot" + n + ".tga" with the first free n of a folder.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {

// The header of a screenshot: uncompressed true colour, 32 bits per pixel, descriptor 3 (origin at the
// bottom left), width and height as their low 16 bits.
std::array<std::uint8_t, 18> ScreenshotHeader(std::int32_t width, std::int32_t height);

// "screenshot" + n + ".tga" for the first n = 0, 1, 2, ... for which folder holds no such entry.
std::string FirstFreeScreenshotName(const std::string& folder);

// Writes the header and the pixels (blue, green, red, alpha; the bottom row first) to the first free
// screenshot name of folder. The file is created new (an entry that appears meanwhile is never replaced: the
// next number is taken) and is removed again when it cannot be written completely. fileName receives the
// bare name written; on failure error receives the system's message and the result is false.
bool SaveScreenshot(const std::string& folder, std::int32_t width, std::int32_t height,
                    const std::vector<std::uint8_t>& bgraPixels, std::string& fileName, std::string& error);

} // namespace tarvel
