// The ".map" reader: lines, the first (world) entity, its brushes, face-line tokens and the texture table.
#include "mapimport/uMap.h"

#include <charconv>
#include <filesystem>
#include <system_error>

#include "io/FileIO.h"
#include "math/uCalc.h"
#include "resources/TextureLoader.h"

namespace tarvel {

namespace {

// Token positions (0-based) of the classic brush face layout:
// ( x y z ) ( x y z ) ( x y z ) texture offsetX offsetY rotation scaleX scaleY [flags ...]
constexpr std::size_t TokPoint1 = 1, TokPoint2 = 6, TokPoint3 = 11;
constexpr std::size_t TokTexture = 15, TokOffsetX = 16, TokOffsetY = 17, TokRotation = 18, TokScaleX = 19,
                      TokScaleY = 20;
constexpr std::size_t MinFaceTokens = 15;
constexpr std::int32_t AssumedTextureSize = 256;

// The next line of text (lines end at CR, LF or CR LF); text moves past it. The line is a view into the text.
std::string_view NextLine(std::string_view& text) {
    const std::size_t eol = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, eol);
    if (eol == std::string_view::npos) {
        text = {};
    } else {
        const bool crlf = text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n';
        text.remove_prefix(eol + (crlf ? 2 : 1));
    }
    return line;
}

float NumberOr(const std::vector<std::string>& tokens, std::size_t index, float fallback) {
    float v = 0.0f;
    if (index < tokens.size() && ReadMapNumber(tokens[index], v)) return v;
    return fallback;
}

TVector PointAt(const std::vector<std::string>& tokens, std::size_t first) {
    return {NumberOr(tokens, first, 0.0f), NumberOr(tokens, first + 1, 0.0f),
            NumberOr(tokens, first + 2, 0.0f)};
}

} // namespace

std::vector<std::string> SplitMapTokens(std::string_view line) {
    std::vector<std::string> tokens;
    const std::size_t n = line.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && line[i] == ' ')
            ++i;
        if (i >= n) break;
        const std::size_t start = i;
        char quote = 0;
        for (; i < n; ++i) {
            const char c = line[i];
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == ' ') {
                break;
            } else if (c == '"' || c == '\'') {
                quote = c;
            }
        }
        tokens.emplace_back(line.substr(start, i - start));
    }
    return tokens;
}

bool ReadMapNumber(std::string_view token, float& value) {
    std::size_t p = 0;
    if (!token.empty() && token[0] == '+') p = 1;
    const std::string_view rest = token.substr(p);
    if (rest.empty()) return false;
    // Only decimal notation: a digit or a point after an optional sign (no "inf", "nan" or hexadecimal).
    const std::size_t first = (rest[0] == '-') ? 1 : 0;
    if (p == 1 && first == 1) return false; // "+-1"
    if (first >= rest.size()) return false;
    const char c = rest[first];
    if (!(c >= '0' && c <= '9') && c != '.') return false;
    float v = 0.0f;
    const char* end = rest.data() + rest.size();
    const auto [ptr, ec] = std::from_chars(rest.data(), end, v, std::chars_format::general);
    if (ec != std::errc() || ptr != end) return false;
    value = v;
    return true;
}

void TLevelMap::Clear() {
    Loaded = false;
    BrushesWithTooManySides = 0;
    BrushesOverWorkLimit = 0;
    PlaneTestsLeft_ = MapMaxPlaneTests;
    VertexCount = 0;
    FaceCount = 0;
    TextureCount = 0;
    Vertices.clear();
    Faces.clear();
    Textures.clear();
}

bool TLevelMap::LoadFromFile(const std::string& fileName) {
    MapName = ChangeFileExt(ExtractFileName(fileName), "");
    Clear();
    LoadError_.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) {
        LoadError_ = std::filesystem::exists(fileName, ec) ? "not a regular file" : "the file does not exist";
        return false;
    }
    std::vector<std::uint8_t> bytes;
    try {
        if (!ReadWholeFile(fileName, bytes)) {
            LoadError_ = "the file could not be read";
            return false;
        }
    } catch (const EFileError& e) {
        LoadError_ = e.what();
        throw;
    }
    LoadFromText(fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

void TLevelMap::LoadFromText(const std::string& fileName, std::string_view text) {
    MapName = ChangeFileExt(ExtractFileName(fileName), "");
    Clear();
    LoadError_.clear();
    // Only the lines of the first entity are kept (as views into the text); blank and comment lines never.
    std::vector<std::string_view> entity;
    int depth = 0;
    while (!text.empty()) {
        const std::string_view line = NextLine(text);
        if (line.empty() || line.find("//") != std::string_view::npos) continue;
        entity.push_back(line);
        if (line == "{") {
            ++depth;
        } else if (line == "}") {
            --depth;
            if (depth == 0) {
                // Only the first top-level entity is read: the world entity must come first.
                ParseEntity(entity);
                break;
            }
        }
    }
    Loaded = true;
}

void TLevelMap::ParseEntity(const std::vector<std::string_view>& lines) {
    bool world = false;
    for (const std::string_view line : lines)
        if (line.find("\"classname\"") != std::string_view::npos &&
            line.find("worldspawn") != std::string_view::npos) {
            world = true;
            break;
        }
    if (!world) return;

    // Depth 1: key/value lines; depth 2: the face lines of a brush; deeper: patch contents (ignored).
    std::vector<std::string_view> faceLines;
    int depth = 0;
    for (const std::string_view line : lines) {
        if (depth == 2 && line != "}") faceLines.push_back(line);
        if (line == "{") {
            ++depth;
        } else if (line == "}") {
            --depth;
            if (depth < 2) AddBrush(faceLines);
        }
    }
}

void TLevelMap::AddBrush(std::vector<std::string_view>& faceLines) {
    if (faceLines.empty()) return;
    if (faceLines.size() > static_cast<std::size_t>(MapMaxBrushSides)) {
        ++BrushesWithTooManySides;
        faceLines.clear();
        return;
    }
    std::vector<TMapPlane> planes(faceLines.size());
    for (std::size_t i = 0; i < faceLines.size(); ++i) {
        const std::vector<std::string> tokens = SplitMapTokens(faceLines[i]);
        if (tokens.size() < MinFaceTokens) continue;
        TMapPlane& plane = planes[i];
        plane.Point1 = PointAt(tokens, TokPoint1);
        plane.Point2 = PointAt(tokens, TokPoint2);
        plane.Point3 = PointAt(tokens, TokPoint3);
        plane.Normal = PlaneNormal(plane.Point1, plane.Point2, plane.Point3);
        plane.Distance = PlaneDistance(plane.Normal, plane.Point1);
        plane.TextureName = TokTexture < tokens.size() ? tokens[TokTexture] : std::string();
        plane.OffsetX = NumberOr(tokens, TokOffsetX, 0.0f);
        plane.OffsetY = NumberOr(tokens, TokOffsetY, 0.0f);
        plane.Rotation = NumberOr(tokens, TokRotation, 0.0f);
        plane.ScaleX = NumberOr(tokens, TokScaleX, 1.0f);
        plane.ScaleY = NumberOr(tokens, TokScaleY, 1.0f);
        if (plane.ScaleX == 0.0f) plane.ScaleX = 1.0f;
        if (plane.ScaleY == 0.0f) plane.ScaleY = 1.0f;
        // The distance keeps its value: the stored plane is the file's plane mirrored in Y and reflected
        // through the origin, which puts every map point (X, Y, Z) at (-X, Y, -Z) with the normal pointing
        // out of the brush.
        plane.Normal.Y = -plane.Normal.Y;
        plane.OffsetY = -plane.OffsetY;
        plane.Rotation = -plane.Rotation;
        std::int32_t index = FindMapTexture(plane.TextureName);
        if (index == -1) index = AddMapTexture(plane.TextureName, AssumedTextureSize, AssumedTextureSize);
        plane.TextureIndex = index;
    }
    BuildPolygons(planes);
    faceLines.clear();
}

std::int32_t TLevelMap::FindMapTexture(const std::string& name) {
    if (!TextureLoader) return -1;
    std::string located = name;
    if (!TextureLoader->FindImageFile(located)) return -1;
    for (std::size_t i = 0; i < Textures.size(); ++i)
        if (Textures[i].Name == located) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t TLevelMap::AddMapTexture(const std::string& name, std::int32_t width, std::int32_t height) {
    Textures.push_back({name, width, height});
    TextureCount = static_cast<std::int32_t>(Textures.size());
    return TextureCount - 1;
}

} // namespace tarvel
