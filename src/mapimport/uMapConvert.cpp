// Packing the polygons of a map into a single-frame MD3 model, one surface per texture.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "mapimport/uMap.h"
#include "math/uCalc.h"
#include "models/uMD3.h"

namespace tarvel {

namespace {

constexpr float VertexScale = 64.0f;

std::string Lower(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// One coordinate as an MD3 vertex stores it; stored receives the coordinate that the stored value stands for
// when it was clamped.
std::int16_t PackCoordinate(float v, std::int32_t& clamped, float& stored) {
    const std::int32_t before = clamped;
    const std::int16_t r = PackVertexCoordinate(v, clamped);
    if (clamped != before) stored = static_cast<float>(r) / VertexScale;
    return r;
}

void Refuse(TMD3& model, TMapConvertResult* result, std::string message, std::string reason) {
    model.Clear();
    if (!result) return;
    result->Message = std::move(message);
    result->Reason = std::move(reason);
}

// "MAX_SURFACES limit exceeded: 33 > 32".
std::string LimitText(const char* limit, std::int64_t count, int max) {
    return std::string(limit) + " limit exceeded: " + std::to_string(count) + " > " + std::to_string(max);
}

// "the engine's limit of 1024 vertices and 2049 triangles per surface", naming only the limits there are.
std::string SurfaceLimitText(std::int32_t maxVerts, std::int32_t maxTriangles) {
    std::string s = "the engine's limit of ";
    if (maxVerts > 0) s += std::to_string(maxVerts) + " vertices";
    if (maxVerts > 0 && maxTriangles > 0) s += " and ";
    if (maxTriangles > 0) s += std::to_string(maxTriangles) + " triangles";
    return s + " per surface";
}

// The part of one texture's polygons that goes into one surface.
struct TPiece {
    TUniqueIndexList Corners; // map vertex indices, in the order the surface stores them
    std::vector<std::array<std::int32_t, 3>> Triangles; // map vertex indices
};

// Deals a texture's triangles out into pieces within the limits (0: none).
class TPieceSplitter {
  public:
    TPieceSplitter(std::int32_t maxVerts, std::int32_t maxTriangles)
        : MaxVerts_(maxVerts), MaxTriangles_(maxTriangles), Pieces_(1) {}

    // A face's fan, whole in the current piece when it fits there, else whole in a new one; a face that no
    // piece can hold whole is dealt out triangle by triangle.
    void AddFace(const TMapFace& face) {
        const std::int32_t first = face.FirstVertex;
        std::vector<std::array<std::int32_t, 3>> fan;
        fan.reserve(static_cast<std::size_t>(face.VertexCount - 2));
        // Each face is a fan over its own corners: a four-corner face gives two triangles.
        fan.push_back({first + 2, first + 1, first});
        for (std::int32_t k = 2; k + 1 < face.VertexCount; ++k)
            fan.push_back({first, first + k + 1, first + k});
        std::vector<std::int32_t> corners(static_cast<std::size_t>(face.VertexCount));
        for (std::int32_t k = 0; k < face.VertexCount; ++k)
            corners[static_cast<std::size_t>(k)] = first + k;

        if (!Fits(Pieces_.back(), corners, fan.size()) && !Empty(Pieces_.back())) Pieces_.emplace_back();
        if (Fits(Pieces_.back(), corners, fan.size())) {
            Add(Pieces_.back(), corners, fan);
            return;
        }
        for (const auto& t : fan) {
            const std::vector<std::int32_t> three(t.begin(), t.end());
            if (!Fits(Pieces_.back(), three, 1) && !Empty(Pieces_.back())) Pieces_.emplace_back();
            Add(Pieces_.back(), three, {t});
        }
    }

    std::vector<TPiece>& Pieces() { return Pieces_; }

  private:
    static bool Empty(const TPiece& p) { return p.Triangles.empty(); }

    // Whether the piece takes the corners (distinct map vertex indices) and triangles within the limits.
    bool Fits(const TPiece& p, const std::vector<std::int32_t>& corners, std::size_t triangles) const {
        std::int64_t verts = p.Corners.Count();
        for (const std::int32_t c : corners)
            if (!p.Corners.Contains(c)) ++verts;
        const auto tris = static_cast<std::int64_t>(p.Triangles.size() + triangles);
        return (MaxVerts_ == 0 || verts <= MaxVerts_) && (MaxTriangles_ == 0 || tris <= MaxTriangles_);
    }

    static void Add(TPiece& p, const std::vector<std::int32_t>& corners,
                    const std::vector<std::array<std::int32_t, 3>>& triangles) {
        for (const std::int32_t c : corners)
            p.Corners.AddUniqueIndex(c);
        p.Triangles.insert(p.Triangles.end(), triangles.begin(), triangles.end());
    }

    std::int32_t MaxVerts_;
    std::int32_t MaxTriangles_;
    std::vector<TPiece> Pieces_;
};

// The name of a texture's surface: "surface3", and for the pieces of a split texture "surface3.1",
// "surface3.2", ... The engine lower-cases surface names and cuts the last two characters when the
// second-to-last is "_" (EngineSurfaceName); these names hold no upper case and never a "_", so every one
// stays as it is and no two meet. 32 surfaces keep them far below the 64-byte name field.
std::string SurfaceName(std::size_t texture, std::size_t piece, std::size_t pieces) {
    std::string name = "surface" + std::to_string(texture);
    if (pieces > 1) name += "." + std::to_string(piece + 1);
    return name;
}

} // namespace

std::string MapConvertStatusText(const TMapConvertResult& result) {
    std::string s = MapConvertedText;
    if (result.ClampedCoordinates > 0)
        s += " (model clamped: " + std::to_string(result.ClampedCoordinates) +
             " vertex coordinates outside the MD3 range)";
    if (result.BrushesWithTooManySides > 0)
        s += " (" + std::to_string(result.BrushesWithTooManySides) + " brushes left out: more than " +
             std::to_string(MapMaxBrushSides) + " faces)";
    if (result.BrushesOverWorkLimit > 0)
        s += " (" + std::to_string(result.BrushesOverWorkLimit) +
             " brushes left out: the map's brushes need too many corner tests)";
    const std::string split = MapSplitText(result);
    if (!split.empty()) s += " (" + split + ")";
    return s;
}

std::string MapSplitText(const TMapConvertResult& result) {
    if (result.SplitTextures <= 0) return {};
    return std::to_string(result.SplitTextures) + (result.SplitTextures == 1 ? " texture" : " textures") +
           " split into " + std::to_string(result.SplitSurfaces) + " surfaces at " +
           SurfaceLimitText(result.SurfaceMaxVerts, result.SurfaceMaxTriangles);
}

TModelLimits MapDefaultLimits() {
    TModelLimits limits = EngineProfile(TEngineProfileId::ET).Limits;
    for (const TEngineProfileId id : {TEngineProfileId::ET, TEngineProfileId::ETLegacy}) {
        const TModelLimits& l = EngineProfile(id).Limits;
        limits.SurfaceMaxVerts = std::min(limits.SurfaceMaxVerts, l.SurfaceMaxVerts);
        limits.SurfaceMaxTriangles = std::min(limits.SurfaceMaxTriangles, l.SurfaceMaxTriangles);
    }
    return limits;
}

std::int32_t TUniqueIndexList::AddUniqueIndex(std::int32_t value) {
    const auto [it, added] = Positions_.try_emplace(value, static_cast<std::int32_t>(Items_.size()));
    if (added) Items_.push_back(value);
    return it->second;
}

bool TLevelMap::ConvertToMD3(TMD3& model, TMapConvertResult* result, const TModelLimits* limits) const {
    const TModelLimits defaults = limits ? TModelLimits{} : MapDefaultLimits();
    const TModelLimits& splitAt = limits ? *limits : defaults;
    if (result) {
        *result = TMapConvertResult{};
        result->BrushesWithTooManySides = BrushesWithTooManySides;
        result->BrushesOverWorkLimit = BrushesOverWorkLimit;
        result->SurfaceMaxVerts = splitAt.SurfaceMaxVerts;
        result->SurfaceMaxTriangles = splitAt.SurfaceMaxTriangles;
    }
    if (!Loaded) {
        if (result) result->Reason = "no map is loaded";
        return false;
    }
    model.Clear();
    // A surface holds at least one triangle.
    if (splitAt.SurfaceMaxVerts < 0 || (splitAt.SurfaceMaxVerts > 0 && splitAt.SurfaceMaxVerts < 3) ||
        splitAt.SurfaceMaxTriangles < 0) {
        Refuse(model, result, {},
               "a surface limit of " + std::to_string(splitAt.SurfaceMaxVerts) + " vertices and " +
                   std::to_string(splitAt.SurfaceMaxTriangles) + " triangles cannot hold a triangle");
        return false;
    }

    // Textures in order of first use, compared without regard to case; tool textures make no geometry.
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const TMapFace& f : Faces) {
        if (f.TextureName.find("common/") != std::string::npos) continue;
        if (seen.insert(Lower(f.TextureName)).second) names.push_back(f.TextureName);
    }
    // Only the faces written exactly like the entry belong to it.
    std::unordered_map<std::string, std::size_t> entryOf;
    for (std::size_t j = 0; j < names.size(); ++j)
        entryOf.emplace(names[j], j);
    std::vector<TPieceSplitter> split(names.size(),
                                      TPieceSplitter(splitAt.SurfaceMaxVerts, splitAt.SurfaceMaxTriangles));
    for (const TMapFace& f : Faces) {
        if (f.VertexCount < 3 || f.FirstVertex < 0 ||
            static_cast<std::size_t>(f.FirstVertex) + static_cast<std::size_t>(f.VertexCount) >
                Vertices.size())
            continue;
        const auto entry = entryOf.find(f.TextureName);
        if (entry != entryOf.end()) split[entry->second].AddFace(f);
    }
    std::size_t surfaceCount = 0;
    std::int32_t splitTextures = 0, splitSurfaces = 0;
    for (TPieceSplitter& t : split) {
        const std::size_t pieces = t.Pieces().size();
        surfaceCount += pieces;
        if (pieces > 1) {
            ++splitTextures;
            splitSurfaces += static_cast<std::int32_t>(pieces);
        }
    }
    if (result) {
        result->SplitTextures = splitTextures;
        result->SplitSurfaces = splitSurfaces;
    }

    const std::string crlf = "\r\n";
    if (surfaceCount > static_cast<std::size_t>(MapMaxSurfaces)) {
        const std::string limit =
            LimitText("MAX_SURFACES", static_cast<std::int64_t>(surfaceCount), MapMaxSurfaces);
        const std::string why =
            splitTextures == 0
                ? " (one surface per texture)"
                : " (" + std::to_string(names.size()) + " textures, " + std::to_string(splitTextures) +
                      " of them split at " +
                      SurfaceLimitText(splitAt.SurfaceMaxVerts, splitAt.SurfaceMaxTriangles) + ")";
        Refuse(model, result, limit + crlf + "Too many shaders/textures used..", limit + why);
        return false;
    }

    TVector boundsMin{3.3e38f, 3.3e38f, 3.3e38f};
    const float inf = std::numeric_limits<float>::infinity();
    TVector boundsMax{-inf, -inf, -inf};
    std::int32_t clamped = 0;

    THeader& h = model.Header;
    h.Surfaces.clear();
    h.Surfaces.reserve(surfaceCount);
    for (std::size_t j = 0; j < names.size(); ++j) {
        std::vector<TPiece>& pieces = split[j].Pieces();
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            TPiece& piece = pieces[p];
            TSurface& s = h.Surfaces.emplace_back();
            static_cast<TSurfaceFields&>(s) = TSurfaceFields{};
            NameToArray(SurfaceName(j, p, pieces.size()), s.Name);
            s.Flags = 0;
            s.NumFrames = 1;
            s.NumShaders = 1;
            s.Shaders.assign(1, TMD3Shader{});
            NameToArray("textures/" + names[j], s.Shaders[0].Name);

            s.NumVerts = piece.Corners.Count();
            const auto numVerts = static_cast<std::size_t>(s.NumVerts);
            s.Vertices.resize(numVerts);
            s.TexCoords.resize(numVerts);
            for (std::size_t i = 0; i < numVerts; ++i) {
                const TMapVertex& mv = Vertices[static_cast<std::size_t>(piece.Corners.Items()[i])];
                TVector pos = mv.Position;
                TMD3Vertex& v = s.Vertices[i];
                v.X = PackCoordinate(mv.Position.X, clamped, pos.X);
                v.Y = PackCoordinate(mv.Position.Y, clamped, pos.Y);
                v.Z = PackCoordinate(mv.Position.Z, clamped, pos.Z);
                v.Normal = EncodeNormal(mv.Normal);
                s.TexCoords[i] = {mv.S, 1.0f - mv.T};
                boundsMin = {std::fmin(boundsMin.X, pos.X), std::fmin(boundsMin.Y, pos.Y),
                             std::fmin(boundsMin.Z, pos.Z)};
                boundsMax = {std::fmax(boundsMax.X, pos.X), std::fmax(boundsMax.Y, pos.Y),
                             std::fmax(boundsMax.Z, pos.Z)};
            }

            s.NumTriangles = static_cast<std::int32_t>(piece.Triangles.size());
            s.Triangles.clear();
            s.Triangles.reserve(piece.Triangles.size());
            for (const auto& t : piece.Triangles)
                s.Triangles.push_back(
                    {{piece.Corners.AddUniqueIndex(t[0]), piece.Corners.AddUniqueIndex(t[1]),
                      piece.Corners.AddUniqueIndex(t[2])}});
        }
    }

    static_cast<THeaderFields&>(h) = THeaderFields{};
    std::memcpy(h.Ident, "IDP3", 4);
    h.Version = 15;
    NameToArray("Korb_Converted_From_Map_" + MapName, h.Name);
    h.Flags = 0;
    h.NumFrames = 1;
    h.NumTags = 0;
    h.NumSurfaces = static_cast<std::int32_t>(h.Surfaces.size());
    h.NumSkins = 0;
    h.Tags.clear();

    TMD3Frame frame;
    frame.BoundsMin = boundsMin;
    frame.BoundsMax = boundsMax;
    frame.LocalOrigin = VectorScale(VectorAdd(boundsMin, boundsMax), 0.5f);
    frame.Radius = VectorLength(VectorSub(boundsMax, boundsMin)) * 0.5f;
    NameToArray("Korb Convert", frame.Name);
    h.Frames.assign(1, frame);

    if (result) result->ClampedCoordinates = clamped;
    return true;
}

} // namespace tarvel
