// The default sky box: six square pictures of a procedural sky, painted at build time by tarvel-make-sky into
// textures/BG/ beside the binaries. A texel's colour depends only on the direction from the eye through it,
// so the faces meet without seams whatever the box's proportions.
//
// The box is centred on the eye with Y up: half-width 1 in X and Z, half-height 0.5 in Y. A face's texture
// coordinate s runs from its left column (s = 0) to its right one, t from its bottom row (t = 0) to its top.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "render/uSkyFaces.h"

namespace tarvel {

// The width and height of the pictures the program ships.
inline constexpr std::int32_t SkyBoxFaceSize = 512;

struct TSkyPoint {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

// The point of the box at texture coordinates (s, t) of a face:
//   Left   (-1, 0.5 (2t - 1), 1 - 2s)     Right  (1, 0.5 (2t - 1), 2s - 1)
//   Front  (1 - 2s, 0.5 (2t - 1), 1)      Back   (2s - 1, 0.5 (2t - 1), -1)
//   Top    (1 - 2t, 0.5, 2s - 1)          Bottom (2t - 1, -0.5, 2s - 1)
TSkyPoint SkyBoxPoint(TSkyFace face, double s, double t);

struct TSkyColour {
    std::uint8_t R = 0, G = 0, B = 0;
    bool operator==(const TSkyColour&) const = default;
};

// The colour of the sky in a direction (of any length but zero). Only arithmetic, floor and square roots go
// into it, so every machine with IEEE doubles paints the same bytes.
TSkyColour SkyColour(TSkyPoint direction);

// A face of size x size texels (size at least 2) as red, green, blue bytes, rows from the bottom up. Texel
// (i, r) shows the direction of the point at s = i / (size - 1), t = r / (size - 1), so the texels along an
// edge show exactly the directions of the matching texels of the neighbouring face.
std::vector<std::uint8_t> MakeSkyBoxFace(TSkyFace face, std::int32_t size);

// A face made by MakeSkyBoxFace as an uncompressed 24-bit TGA file: descriptor 0 (the file's first row is the
// bottom row), each pixel as blue, green, red.
std::vector<std::uint8_t> EncodeSkyBoxTGA(const std::vector<std::uint8_t>& rgb, std::int32_t size);

// Paints the six faces into folder/<DefaultSkyName><suffix>.tga, creating the folder if needed. Each file is
// written under a temporary name first and then renamed into place, so an interrupted run leaves no
// half-written picture. False, with the reason in error, when a file cannot be written.
bool WriteSkyBox(const std::string& folder, std::int32_t size, std::string& error);

} // namespace tarvel
