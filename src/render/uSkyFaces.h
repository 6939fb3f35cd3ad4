// The six faces of a sky box: their order and the names of their pictures. The renderer loads them
// (uSkyBox); the build's sky painter (tools/) writes the default ones under DefaultSkyName. Plain data, no
// GL.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarvel {

enum TSkyFace : std::uint8_t { sfLeft, sfRight, sfBottom, sfTop, sfFront, sfBack };
inline constexpr std::array<TSkyFace, 6> SkyFaces = {sfLeft, sfRight, sfBottom, sfTop, sfFront, sfBack};
inline constexpr std::array<const char*, 6> SkyFaceSuffixes = {"Left", "Right", "Bottom",
                                                               "Top",  "Front", "Back"};
// The base name of the program's own sky in textures/BG.
inline constexpr const char* DefaultSkyName = "sky";

// The picture of a face, without extension: base + "Left", ... base + "Back".
inline std::string SkyFaceName(const std::string& base, TSkyFace face) {
    return base + SkyFaceSuffixes[face];
}

} // namespace tarvel
