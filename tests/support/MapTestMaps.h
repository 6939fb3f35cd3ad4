// Small ".map" texts for the map import tests: boxes and prisms written the way level editors write them
// (three points per face, ordered so that the face's normal points out of the brush).
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "mapimport/uMap.h"

using namespace tarvel;

namespace maptest {

// The usual tail of a face line: offsets, rotation, scales and flags.
inline const std::string DefaultTail = "0 0 0 0.5 0.5 0 0 0";

struct TBox {
    float X0, Y0, Z0, X1, Y1, Z1;
};

// Face lines in this order: top (+Z), bottom (-Z), +X, -X, +Y, -Y.
enum EBoxSide { Top, Bottom, PosX, NegX, PosY, NegY };

std::string FaceLine(const std::array<float, 3>& p1, const std::array<float, 3>& p2,
                     const std::array<float, 3>& p3, const std::string& texture,
                     const std::string& tail = DefaultTail);
// The six face lines of an axis-aligned box, one texture (and tail) per side.
std::vector<std::string> BoxLines(const TBox& b, const std::array<std::string, 6>& textures,
                                  const std::string& tail = DefaultTail);
std::vector<std::string> BoxLines(const TBox& b, const std::string& texture,
                                  const std::string& tail = DefaultTail);
// A prism over a convex polygon given counter-clockwise in the XY plane: side faces, then top, then bottom.
std::vector<std::string> PrismLines(const std::vector<std::pair<float, float>>& polygon, float z0, float z1,
                                    const std::string& sideTexture, const std::string& capTexture,
                                    const std::string& bottomTexture);

// "{ ... }" around each brush's lines.
std::string Brush(const std::vector<std::string>& lines);
// The world entity holding the given brush blocks, followed by more text.
std::string WorldMap(const std::vector<std::string>& brushes, const std::string& after = "");

TLevelMap LoadText(const std::string& text, const std::string& fileName = "test.map");

} // namespace maptest
