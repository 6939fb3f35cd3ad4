// Quake ".map" import: the reader of a level's world brushes, the polygon building of each brush, and the
// conversion of all polygons into a single-frame MD3 model (one surface per texture, split into several
// where the texture's polygons are more than the engine's renderer takes in one surface).
//
// Converted space: a map point (X, Y, Z) lies at (-X, Y, -Z). Every texture is taken as 256 x 256 pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "math/u3DTypes.h"
#include "resources/uEngineProfiles.h"

namespace tarvel {

class TMD3;
class ITextureLoader;

// One polygon corner.
struct TMapVertex {
    TVector Normal; // the face plane's stored normal
    float S = 0.0f; // texture coordinates from ComputeTexCoords
    float T = 0.0f;
    TVector Position; // in converted space
};

// One polygon of a brush.
struct TMapFace {
    TVector Normal;
    std::int32_t VertexCount = 0;
    std::int32_t FirstVertex = 0; // index of the first corner in TLevelMap::Vertices
    std::int32_t TextureIndex = -1;
    std::string TextureName; // as written in the map (without "textures/")
};

struct TMapTexture {
    std::string Name;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// One face line of the brush being read. A line that could not be read leaves the plane empty: a zero normal
// and distance, which meets no other plane and excludes no point.
struct TMapPlane {
    TVector Normal; // from the three points, then with Y negated
    float Distance = 0.0f;
    TVector Point1, Point2, Point3; // as written
    std::string TextureName;
    std::int32_t TextureIndex = -1;
    TVector UAxis, VAxis;
    float Rotation = 0.0f; // degrees, sign inverted
    float OffsetX = 0.0f;
    float OffsetY = 0.0f; // sign inverted
    float ScaleX = 1.0f;
    float ScaleY = 1.0f;
};

using TVectorList = std::vector<TVector>;
using TIntArray = std::vector<std::int32_t>;

// Limits of the conversion: the surfaces of the model (MD3_MAX_SURFACES), counted after the split.
// MapMaxVerts and MapMaxTriangles are the MD3 header's limits of one surface (MD3_MAX_VERTS,
// MD3_MAX_TRIANGLES); the conversion does not refuse at them but splits at the engine's renderer limits
// (TModelLimits::SurfaceMaxVerts and SurfaceMaxTriangles), lower than these for every engine but ET: Legacy.
inline constexpr int MapMaxSurfaces = 32;
inline constexpr int MapMaxVerts = 4096;
inline constexpr int MapMaxTriangles = 8192;
// Brushes with more face lines than this are left out: building a brush tests every triple of its planes, so
// an absurd side count would stall the reader. Real brushes stay far below it.
inline constexpr int MapMaxBrushSides = 256;
// The corner search of one map may make at most this many plane tests (a brush of n planes: every triple of
// planes against every plane, n * n * n / 6 at most). Real maps need a small fraction of it (a six-sided
// brush needs 120, a 64-sided one 2.6 million); a crafted map reaches it in about a second, and its remaining
// brushes are left out, so that no map can keep the window busy for long.
inline constexpr std::uint64_t MapMaxPlaneTests = 500'000'000;

// How a conversion went, for the caller to show.
struct TMapConvertResult {
    // The limit message when the conversion was refused for a limit; empty otherwise.
    std::string Message;
    // Why the conversion was refused, in one line (the limit with its surface and texture, or that no map is
    // loaded); empty when it succeeded.
    std::string Reason;
    // Number of vertex coordinates that did not fit the MD3's 16-bit positions and were clamped.
    std::int32_t ClampedCoordinates = 0;
    // Brushes the reader left out: more than MapMaxBrushSides face lines, or beyond MapMaxPlaneTests.
    std::int32_t BrushesWithTooManySides = 0;
    std::int32_t BrushesOverWorkLimit = 0;
    // The per-surface limits the conversion split at (0: none).
    std::int32_t SurfaceMaxVerts = 0;
    std::int32_t SurfaceMaxTriangles = 0;
    // Textures whose polygons exceeded a limit, and the surfaces they were split into together.
    std::int32_t SplitTextures = 0;
    std::int32_t SplitSurfaces = 0;
};

// The limits a map is split at when the caller names no engine: the lowest SurfaceMaxVerts and the lowest
// SurfaceMaxTriangles of the ET engines' profiles (ET 2.60b and ET: Legacy), so that the model loads in both.
// The other fields are ET 2.60b's.
TModelLimits MapDefaultLimits();

// Status texts of the import command.
inline constexpr const char* MapConvertedText = "MAP loaded and converted to MD3";
// MapConvertedText, with a note when positions were clamped, one when brushes were left out and one when
// surfaces were split.
std::string MapConvertStatusText(const TMapConvertResult& result);
// "2 textures split into 5 surfaces at the engine's limit of 1024 vertices and 2049 triangles per surface";
// empty when nothing was split.
std::string MapSplitText(const TMapConvertResult& result);

// Face-line tokens: separated by runs of spaces (tabs do not separate); a pair of single or double quotes
// keeps the spaces between them inside one token, the quotes included.
std::vector<std::string> SplitMapTokens(std::string_view line);
// A number token read as a whole with "." as decimal separator; false when it is not entirely a number.
bool ReadMapNumber(std::string_view token, float& value);

// The corner lists of polygon building. HasPoint: a corner closer than 0.0001 in each of X, Y and Z exists.
bool HasPoint(const TVectorList& points, const TVector& point);
void AddPoint(TVectorList& points, const TVector& point);
// Orders the corners of a convex polygon around their centre, in one pass; true when anything was swapped.
bool SortWinding(TVectorList& points, const TVector& normal);
// Fills the plane's UAxis and VAxis from its normal and rotation.
void ComputeTextureAxes(TMapPlane& plane);

// Position of value in the list, appended at the end when absent. A lookup table beside the list keeps large
// surfaces from being searched linearly.
class TUniqueIndexList {
  public:
    std::int32_t AddUniqueIndex(std::int32_t value);
    bool Contains(std::int32_t value) const { return Positions_.count(value) != 0; }
    std::int32_t Count() const { return static_cast<std::int32_t>(Items_.size()); }
    const TIntArray& Items() const { return Items_; }

  private:
    TIntArray Items_;
    std::unordered_map<std::int32_t, std::int32_t> Positions_;
};

class TLevelMap {
  public:
    std::string MapName; // file name without folder and extension
    std::int32_t VertexCount = 0;
    std::vector<TMapVertex> Vertices; // all corners, face after face
    std::int32_t FaceCount = 0;
    std::vector<TMapFace> Faces;
    std::int32_t TextureCount = 0;
    std::vector<TMapTexture> Textures;
    bool Loaded = false;
    // Brushes left out while reading (see MapMaxBrushSides and MapMaxPlaneTests).
    std::int32_t BrushesWithTooManySides = 0;
    std::int32_t BrushesOverWorkLimit = 0;

    // The texture manager's file location, used by FindMapTexture; none: no name is located.
    ITextureLoader* TextureLoader = nullptr;

    // Sets MapName, empties the map, reads the file. False (and an empty map) when the file does not exist;
    // true also when the file holds no world entity. Throws EFileError when the file exists but cannot be
    // opened.
    bool LoadFromFile(const std::string& fileName);
    // Same reading from text already in memory; fileName gives MapName.
    void LoadFromText(const std::string& fileName, std::string_view text);
    // Why the last LoadFromFile was refused, in one line (the file is missing, not a regular file, or could
    // not be read); empty after a successful read. After EFileError it holds the exception's text.
    const std::string& LoadError() const { return LoadError_; }
    void Clear();

    // The lines of the first top-level entity (braces included); reads its brushes when it is the world
    // entity.
    void ParseEntity(const std::vector<std::string_view>& lines);
    // Reads the face lines of one brush and appends its polygons; empties faceLines.
    void AddBrush(std::vector<std::string_view>& faceLines);

    // Index of the table entry for the located file of name, or -1.
    std::int32_t FindMapTexture(const std::string& name);
    std::int32_t AddMapTexture(const std::string& name, std::int32_t width, std::int32_t height);

    // Texture coordinates of a point on a plane; (0, 0) when the texture entry is missing or has no name.
    void ComputeTexCoords(const TMapPlane& plane, const TVector& point, std::int32_t textureIndex, float& s,
                          float& t) const;

    // Fills model (emptied first) with the map's polygons: one frame, one surface per texture. A texture
    // whose polygons exceed limits' SurfaceMaxVerts or SurfaceMaxTriangles (0: no limit) becomes several
    // surfaces, each within both, split between whole faces (between a face's triangles only when one face
    // alone exceeds a limit); null limits: MapDefaultLimits(). False without touching the model when no map
    // is loaded; false with an emptied model and result->Message set when the surfaces made exceed
    // MapMaxSurfaces; false with an emptied model when the limits cannot hold a triangle. result->Reason
    // tells every refusal in one line. Never shows anything.
    bool ConvertToMD3(TMD3& model, TMapConvertResult* result = nullptr,
                      const TModelLimits* limits = nullptr) const;

  private:
    void BuildPolygons(std::vector<TMapPlane>& planes);

    std::string LoadError_;
    std::uint64_t PlaneTestsLeft_ = MapMaxPlaneTests;
};

} // namespace tarvel
