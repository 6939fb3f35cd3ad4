// Packing the polygons of a map into a single-frame MD3 model, one surface per texture.
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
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

// "MAX_VERTS limit exceeded: 4097 > 4096".
std::string LimitText(const char* limit, std::int64_t count, int max) {
    return std::string(limit) + " limit exceeded: " + std::to_string(count) + " > " + std::to_string(max);
}

// `surface 2 "textures/base/wall"`: the surface a limit was exceeded on, by the shader name it would get.
std::string SurfaceText(std::size_t index, const std::string& texture) {
    return "surface " + std::to_string(index) + " \"textures/" + texture + "\"";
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
    return s;
}

std::int32_t TUniqueIndexList::AddUniqueIndex(std::int32_t value) {
    const auto [it, added] = Positions_.try_emplace(value, static_cast<std::int32_t>(Items_.size()));
    if (added) Items_.push_back(value);
    return it->second;
}

bool TLevelMap::ConvertToMD3(TMD3& model, TMapConvertResult* result) const {
    if (result) {
        *result = TMapConvertResult{};
        result->BrushesWithTooManySides = BrushesWithTooManySides;
        result->BrushesOverWorkLimit = BrushesOverWorkLimit;
    }
    if (!Loaded) {
        if (result) result->Reason = "no map is loaded";
        return false;
    }
    model.Clear();

    // Textures in order of first use, compared without regard to case; tool textures make no geometry.
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const TMapFace& f : Faces) {
        if (f.TextureName.find("common/") != std::string::npos) continue;
        if (seen.insert(Lower(f.TextureName)).second) names.push_back(f.TextureName);
    }
    const std::string crlf = "\r\n";
    if (names.size() > static_cast<std::size_t>(MapMaxSurfaces)) {
        const std::string limit =
            LimitText("MAX_SURFACES", static_cast<std::int64_t>(names.size()), MapMaxSurfaces);
        Refuse(model, result, limit + crlf + "Too many shaders/textures used..",
               limit + " (one surface per texture)");
        return false;
    }

    TVector boundsMin{3.3e38f, 3.3e38f, 3.3e38f};
    const float inf = std::numeric_limits<float>::infinity();
    TVector boundsMax{-inf, -inf, -inf};
    std::int32_t clamped = 0;

    THeader& h = model.Header;
    h.Surfaces.clear();
    h.Surfaces.resize(names.size());
    std::vector<const TMapFace*> faces;
    for (std::size_t j = 0; j < names.size(); ++j) {
        const std::string& entry = names[j];
        TSurface& s = h.Surfaces[j];
        static_cast<TSurfaceFields&>(s) = TSurfaceFields{};
        NameToArray("surface" + std::to_string(j), s.Name);
        s.Flags = 0;
        s.NumFrames = 1;
        s.NumShaders = 1;
        s.Shaders.assign(1, TMD3Shader{});
        NameToArray("textures/" + entry, s.Shaders[0].Name);

        // Only the faces written exactly like the entry belong to it.
        faces.clear();
        TUniqueIndexList list;
        std::int64_t triangles = 0;
        for (const TMapFace& f : Faces) {
            if (f.TextureName != entry || f.VertexCount < 3) continue;
            faces.push_back(&f);
            for (std::int32_t k = 0; k < f.VertexCount; ++k)
                list.AddUniqueIndex(f.FirstVertex + k);
            // Each face is a fan over its own corners: a four-corner face gives two triangles.
            triangles += f.VertexCount - 2;
        }
        if (list.Count() > MapMaxVerts) {
            const std::string limit = LimitText("MAX_VERTS", list.Count(), MapMaxVerts);
            Refuse(model, result,
                   limit + crlf + "Too many vetices used with the same shader/texture.." + crlf +
                       "Shadername: " + entry,
                   SurfaceText(j, entry) + ": " + limit);
            return false;
        }

        s.NumVerts = list.Count();
        const auto numVerts = static_cast<std::size_t>(s.NumVerts);
        s.Vertices.resize(numVerts);
        s.TexCoords.resize(numVerts);
        for (const TMapFace* f : faces)
            for (std::int32_t k = 0; k < f->VertexCount; ++k) {
                const std::int32_t g = f->FirstVertex + k;
                const auto i = static_cast<std::size_t>(list.AddUniqueIndex(g));
                const TMapVertex& mv = Vertices[static_cast<std::size_t>(g)];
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

        if (triangles > MapMaxTriangles) {
            const std::string limit = LimitText("MAX_TRIANGLES", triangles, MapMaxTriangles);
            Refuse(model, result,
                   limit + crlf + "Too many brushes used with the same shader/texture.." + crlf +
                       "Shadername: " + entry,
                   SurfaceText(j, entry) + ": " + limit);
            return false;
        }
        s.NumTriangles = static_cast<std::int32_t>(triangles);
        s.Triangles.clear();
        s.Triangles.reserve(static_cast<std::size_t>(triangles));
        for (const TMapFace* f : faces) {
            const std::int32_t first = f->FirstVertex;
            auto at = [&](std::int32_t k) { return list.AddUniqueIndex(first + k); };
            s.Triangles.push_back({{at(2), at(1), at(0)}});
            for (std::int32_t k = 2; k + 1 < f->VertexCount; ++k)
                s.Triangles.push_back({{at(0), at(k + 1), at(k)}});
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
