#include "support/MapTestMaps.h"

#include <charconv>

using namespace tarvel;

namespace maptest {

namespace {

std::string Num(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string Point(const std::array<float, 3>& p) {
    return "( " + Num(p[0]) + " " + Num(p[1]) + " " + Num(p[2]) + " )";
}

} // namespace

std::string FaceLine(const std::array<float, 3>& p1, const std::array<float, 3>& p2,
                     const std::array<float, 3>& p3, const std::string& texture, const std::string& tail) {
    std::string s = Point(p1) + " " + Point(p2) + " " + Point(p3) + " " + texture;
    if (!tail.empty()) s += " " + tail;
    return s;
}

std::vector<std::string> BoxLines(const TBox& b, const std::array<std::string, 6>& textures,
                                  const std::string& tail) {
    // For points p1, p2, p3 the outward normal is (p1 - p2) x (p3 - p2).
    return {
        FaceLine({b.X0, b.Y0, b.Z1}, {b.X0, b.Y1, b.Z1}, {b.X1, b.Y1, b.Z1}, textures[Top], tail),
        FaceLine({b.X0, b.Y1, b.Z0}, {b.X0, b.Y0, b.Z0}, {b.X1, b.Y0, b.Z0}, textures[Bottom], tail),
        FaceLine({b.X1, b.Y1, b.Z0}, {b.X1, b.Y0, b.Z0}, {b.X1, b.Y0, b.Z1}, textures[PosX], tail),
        FaceLine({b.X0, b.Y0, b.Z0}, {b.X0, b.Y1, b.Z0}, {b.X0, b.Y1, b.Z1}, textures[NegX], tail),
        FaceLine({b.X0, b.Y1, b.Z0}, {b.X1, b.Y1, b.Z0}, {b.X1, b.Y1, b.Z1}, textures[PosY], tail),
        FaceLine({b.X1, b.Y0, b.Z0}, {b.X0, b.Y0, b.Z0}, {b.X0, b.Y0, b.Z1}, textures[NegY], tail),
    };
}

std::vector<std::string> BoxLines(const TBox& b, const std::string& texture, const std::string& tail) {
    return BoxLines(b, {texture, texture, texture, texture, texture, texture}, tail);
}

std::vector<std::string> PrismLines(const std::vector<std::pair<float, float>>& polygon, float z0, float z1,
                                    const std::string& sideTexture, const std::string& capTexture,
                                    const std::string& bottomTexture) {
    std::vector<std::string> lines;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto [ax, ay] = polygon[i];
        const auto [bx, by] = polygon[(i + 1) % n];
        lines.push_back(FaceLine({bx, by, z0}, {ax, ay, z0}, {ax, ay, z1}, sideTexture));
    }
    const auto [x0, y0] = polygon[0];
    const auto [x1, y1] = polygon[1];
    const auto [x2, y2] = polygon[2];
    lines.push_back(FaceLine({x2, y2, z1}, {x1, y1, z1}, {x0, y0, z1}, capTexture));
    lines.push_back(FaceLine({x0, y0, z0}, {x1, y1, z0}, {x2, y2, z0}, bottomTexture));
    return lines;
}

std::string Brush(const std::vector<std::string>& lines) {
    std::string s = "{\n";
    for (const std::string& l : lines)
        s += l + "\n";
    return s + "}\n";
}

std::string WorldMap(const std::vector<std::string>& brushes, const std::string& after) {
    std::string s = "{\n\"classname\" \"worldspawn\"\n";
    for (const std::string& b : brushes)
        s += b;
    return s + "}\n" + after;
}

TLevelMap LoadText(const std::string& text, const std::string& fileName) {
    TLevelMap map;
    map.LoadFromText(fileName, text);
    return map;
}

} // namespace maptest
