#include "models/uMDC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <stdexcept>

#include "io/BinaryReader.h"
#include "io/FileIO.h"
#include "io/ModelSave.h"
#include "models/LoadReason.h"

namespace tarvel {

namespace {

constexpr std::uint64_t HeaderSize = sizeof(TMDCHeaderFields);
constexpr std::uint64_t SurfaceHeaderSize = sizeof(TMDCSurfaceFields);
// What a file may decompress to, as a multiple of its size. A compressed tag (12 bytes) becomes an MD3 tag of
// 112 bytes and a compressed vertex (4 bytes, plus the frame tables) an MD3 vertex of 8, so a file the game's
// converter wrote stays well below this; frames that share one stored frame many times over do not.
constexpr std::uint64_t ExpansionLimit = 12;
// The frame tables hold int16 indexes (qfiles.h: frameBaseFrames, frameCompFrames).
constexpr std::int64_t MaxFrames = 32767;

constexpr double DegreesToRadians = std::numbers::pi / 180.0;

// Absolute position p + offset, or -1 when it would be negative.
std::int64_t At(std::int64_t p, std::int32_t offset) {
    const std::int64_t r = p + offset;
    return r < 0 ? -1 : r;
}

std::int16_t ClampedShort(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// One coordinate of a compressed frame in the MD3's 1/64 units: the base frame's plus the decoded offset
// (steps of MDCDistScale x 64 = 3.2 units), to the nearest unit.
std::int16_t OffsetCoordinate(std::int16_t base, std::uint32_t packed, int axis) {
    const double steps = static_cast<double>((packed >> (8 * axis)) & 0xFFu) - MDCMaxOffset;
    return ClampedShort(std::nearbyint(static_cast<double>(base) + steps * MDCDistScale * 64.0));
}

TVector VertexPosition(const TMD3Vertex& v) {
    return {static_cast<float>(v.X) / 64.0f, static_cast<float>(v.Y) / 64.0f,
            static_cast<float>(v.Z) / 64.0f};
}

// The packed offset of vertex now from base, without its normal (R_MDC_GetXyzCompressed of RTCW's
// tr_model.c): false when an axis is out of reach or the decoded position misses by more than MDCMaxError.
bool CompressPosition(const TMD3Vertex& base, const TMD3Vertex& now, std::uint32_t& packed) {
    const TVector from = VertexPosition(base);
    const TVector to = VertexPosition(now);
    const TVector move{to.X - from.X, to.Y - from.Y, to.Z - from.Z};
    if (!EncodeMDCOffset(move, packed)) return false;
    const TVector got = DecodeMDCOffset(packed);
    const double dx = static_cast<double>(from.X) + static_cast<double>(got.X) - static_cast<double>(to.X);
    const double dy = static_cast<double>(from.Y) + static_cast<double>(got.Y) - static_cast<double>(to.Y);
    const double dz = static_cast<double>(from.Z) + static_cast<double>(got.Z) - static_cast<double>(to.Z);
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= MDCMaxError;
}

bool CanCompressFrame(const TSurface& s, std::size_t frame, std::size_t baseFrame) {
    const auto V = static_cast<std::size_t>(s.NumVerts);
    std::uint32_t packed = 0;
    for (std::size_t v = 0; v < V; ++v)
        if (!CompressPosition(s.Vertices[baseFrame * V + v], s.Vertices[frame * V + v], packed)) return false;
    return true;
}

// The table's normal nearest to each packed MD3 normal, found once per value a model uses.
class TNormalIndexes {
  public:
    std::uint8_t operator()(std::uint16_t latLong) {
        std::int16_t& known = Index_[latLong];
        if (known < 0) known = NearestMDCNormal(DecodeNormal(latLong));
        return static_cast<std::uint8_t>(known);
    }

  private:
    std::vector<std::int16_t> Index_ = std::vector<std::int16_t>(65536, -1);
};

template <typename T> bool HasRecords(const std::vector<T>& v, std::uint64_t count) {
    return count <= v.size();
}

template <typename T>
bool AppendRecords(std::vector<std::uint8_t>& out, const std::vector<T>& v, std::uint64_t count) {
    if (count > v.size()) return false;
    const auto* b = reinterpret_cast<const std::uint8_t*>(v.data());
    out.insert(out.end(), b, b + count * sizeof(T));
    return true;
}

template <typename T> void AppendRecord(std::vector<std::uint8_t>& out, const T& record) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&record);
    out.insert(out.end(), b, b + sizeof(T));
}

} // namespace

TVector DecodeMDCOffset(std::uint32_t packed) {
    const auto axis = [packed](int i) {
        return static_cast<float>((static_cast<double>((packed >> (8 * i)) & 0xFFu) - MDCMaxOffset) *
                                  MDCDistScale);
    };
    return {axis(0), axis(1), axis(2)};
}

bool EncodeMDCOffset(const TVector& offset, std::uint32_t& packed) {
    packed = 0;
    const float axes[3] = {offset.X, offset.Y, offset.Z};
    for (int i = 0; i < 3; ++i) {
        const double v = static_cast<double>(axes[i]);
        if (!(std::fabs(v) < MDCMaxDistance)) return false; // NaN too
        // v / MDCDistScale + MDCMaxOffset to the nearest step, a half upwards; 1 / MDCDistScale is 20 exactly
        // in double, so that positions in 1/64 units give the same steps everywhere.
        const double step = std::floor(v * (1.0 / MDCDistScale) + MDCMaxOffset + 0.5);
        packed |= static_cast<std::uint32_t>(std::clamp(step, 0.0, 255.0)) << (8 * i);
    }
    return true;
}

const std::array<TVector, 256>& MDCNormals() {
    // The table is rings of latitude k x 11.25 degrees in the order k = 0, -1 ... -7, 1 ... 7; ring k holds
    // 32 - 4|k| normals at longitudes 360 / (32 - 4|k|) degrees apart, starting at longitude 0 (the values of
    // anorms256.h follow these rings to all their six decimals). No normal points straight up or down.
    static const std::array<TVector, 256> table = [] {
        std::array<TVector, 256> t{};
        constexpr int Rings[15] = {0, -1, -2, -3, -4, -5, -6, -7, 1, 2, 3, 4, 5, 6, 7};
        std::size_t i = 0;
        for (int k : Rings) {
            const int n = 32 - 4 * std::abs(k);
            const double lat = k * std::numbers::pi / 16.0;
            for (int j = 0; j < n; ++j) {
                const double lng = 2.0 * std::numbers::pi * j / n;
                t[i++] = {static_cast<float>(std::cos(lat) * std::cos(lng)),
                          static_cast<float>(std::cos(lat) * std::sin(lng)),
                          static_cast<float>(std::sin(lat))};
            }
        }
        return t;
    }();
    return table;
}

std::uint8_t NearestMDCNormal(const TVector& n) {
    // The game's encoder (R_MDC_GetAnorm) first picks the ring nearest in height and then the best normal of
    // that ring; the whole table is searched here, which never gives a farther normal.
    const std::array<TVector, 256>& table = MDCNormals();
    std::size_t best = 0;
    double bestDot = -1e300;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double d = static_cast<double>(n.X) * static_cast<double>(table[i].X) +
                         static_cast<double>(n.Y) * static_cast<double>(table[i].Y) +
                         static_cast<double>(n.Z) * static_cast<double>(table[i].Z);
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

TAxis MDCTagAxis(const TMDCTag& tag) {
    // Pitch, yaw, roll (PITCH 0, YAW 1, ROLL 2 of q_shared.h); the rows are forward, left (AngleVectors'
    // right negated) and up.
    const double pitch = tag.Angles[0] * MDCTagAngleScale * DegreesToRadians;
    const double yaw = tag.Angles[1] * MDCTagAngleScale * DegreesToRadians;
    const double roll = tag.Angles[2] * MDCTagAngleScale * DegreesToRadians;
    const double sp = std::sin(pitch), cp = std::cos(pitch);
    const double sy = std::sin(yaw), cy = std::cos(yaw);
    const double sr = std::sin(roll), cr = std::cos(roll);
    const auto vec = [](double x, double y, double z) {
        return TVector{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    };
    return {{vec(cp * cy, cp * sy, -sp), vec(sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp),
             vec(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp)}};
}

void MDCTagAngles(const TAxis& axis, std::int16_t (&angles)[3]) {
    // The inverse of MDCTagAxis for a rotation; the game's converter (AxisToAngles) gets the same angles by
    // another way. Looking straight up or down, yaw and roll turn about the same line: roll is then 0.
    const TVector& f = axis.Rows[0];
    const TVector& l = axis.Rows[1];
    const TVector& u = axis.Rows[2];
    const double fx = static_cast<double>(f.X), fy = static_cast<double>(f.Y), fz = static_cast<double>(f.Z);
    const double horizontal = std::hypot(fx, fy);
    const double pitch = std::atan2(-fz, horizontal);
    double yaw = 0.0, roll = 0.0;
    if (horizontal > 1e-6 * std::hypot(horizontal, fz)) {
        yaw = std::atan2(fy, fx);
        roll = std::atan2(static_cast<double>(l.Z), static_cast<double>(u.Z));
    } else {
        yaw = std::atan2(-static_cast<double>(l.X), static_cast<double>(l.Y));
    }
    const double radians[3] = {pitch, yaw, roll};
    for (int i = 0; i < 3; ++i)
        angles[i] = ClampedShort(std::nearbyint(radians[i] / DegreesToRadians / MDCTagAngleScale));
}

bool ReadMDCFile(std::span<const std::uint8_t> data, TMDCFile& file, std::string& why) {
    file = TMDCFile{};
    const std::uint64_t size = data.size();
    try {
        TBudgetReader r(data);
        TMDCHeaderFields& h = file;
        if (!r.Read(h) || std::memcmp(h.Ident, "IDPC", 4) != 0)
            return Fail(why, HeaderReason("an MDC file", data, "IDPC", HeaderSize));
        // R_LoadMDC (RTCW's tr_model.c) refuses other versions and files without frames.
        if (h.Version != MDCVersion)
            return Fail(why, "header: version " + std::to_string(h.Version) + " is not supported (expected " +
                                 std::to_string(MDCVersion) + ")");
        if (h.NumFrames < 0) return Fail(why, NegativeCountReason("the header", "NumFrames", h.NumFrames));
        if (h.NumTags < 0) return Fail(why, NegativeCountReason("the header", "NumTags", h.NumTags));
        if (h.NumSurfaces < 0)
            return Fail(why, NegativeCountReason("the header", "NumSurfaces", h.NumSurfaces));
        if (h.NumFrames == 0) return Fail(why, "header: the model has no frames (NumFrames = 0)");
        if (h.NumFrames > MaxFrames)
            return Fail(why, "header: NumFrames = " + std::to_string(h.NumFrames) +
                                 " is more than the 16-bit frame tables can index (" +
                                 std::to_string(MaxFrames) + ")");
        const auto frames = static_cast<std::uint64_t>(h.NumFrames);
        const auto tags = static_cast<std::uint64_t>(h.NumTags);

        if (!r.Seek(h.OfsFrames) || !r.ReadArray(file.Frames, frames))
            return Fail(why, SectionReason("frames", h.OfsFrames, frames, sizeof(TMD3Frame), size));
        if (tags > 0) {
            if (!r.Seek(h.OfsTagNames) || !r.ReadArray(file.TagNames, tags))
                return Fail(why, SectionReason("tag names", h.OfsTagNames, tags, sizeof(TMDCTagName), size));
            if (!r.Seek(h.OfsTags) || !r.ReadArray(file.Tags, frames * tags))
                return Fail(why, SectionReason("tags", h.OfsTags, frames * tags, sizeof(TMDCTag), size));
        }
        // What the decompressed model takes; checked as the sections are met, before anything is made.
        std::uint64_t decompressed = frames * tags * sizeof(TMD3Tag);
        const std::uint64_t limit = ExpansionLimit * size;

        if (static_cast<std::uint64_t>(h.NumSurfaces) > size / SurfaceHeaderSize)
            return Fail(why, CountReason("header", "NumSurfaces", static_cast<std::uint64_t>(h.NumSurfaces),
                                         SurfaceHeaderSize, size));
        file.Surfaces.resize(static_cast<std::size_t>(h.NumSurfaces));
        std::int64_t p = h.OfsSurfaces;
        for (int i = 0; i < h.NumSurfaces; ++i) {
            TMDCSurface& s = file.Surfaces[static_cast<std::size_t>(i)];
            TMDCSurfaceFields& sf = s;
            const auto index = static_cast<std::uint64_t>(i);
            if (!r.Seek(p) || !r.Read(sf))
                return Fail(why, SectionReason(Numbered("surface", index) + " header", p, 1,
                                               SurfaceHeaderSize, size));
            const auto section = [&] { return Numbered("surface", index, s.Name); };
            if (s.NumCompFrames < 0)
                return Fail(why, NegativeCountReason(section(), "NumCompFrames", s.NumCompFrames));
            if (s.NumBaseFrames < 0)
                return Fail(why, NegativeCountReason(section(), "NumBaseFrames", s.NumBaseFrames));
            if (s.NumShaders < 0)
                return Fail(why, NegativeCountReason(section(), "NumShaders", s.NumShaders));
            if (s.NumVerts < 0) return Fail(why, NegativeCountReason(section(), "NumVerts", s.NumVerts));
            if (s.NumTriangles < 0)
                return Fail(why, NegativeCountReason(section(), "NumTriangles", s.NumTriangles));
            const auto verts = static_cast<std::uint64_t>(s.NumVerts);
            const auto shaders = static_cast<std::uint64_t>(s.NumShaders);
            const auto triangles = static_cast<std::uint64_t>(s.NumTriangles);
            const std::uint64_t base = verts * static_cast<std::uint64_t>(s.NumBaseFrames);
            const std::uint64_t comp = verts * static_cast<std::uint64_t>(s.NumCompFrames);

            if (!r.Seek(At(p, s.OfsShaders)) || !r.ReadArray(s.Shaders, shaders))
                return Fail(why, SectionReason(section() + ": shaders", p + s.OfsShaders, shaders,
                                               sizeof(TMD3Shader), size));
            if (!r.Seek(At(p, s.OfsTriangles)) || !r.ReadArray(s.Triangles, triangles))
                return Fail(why, SectionReason(section() + ": triangles", p + s.OfsTriangles, triangles,
                                               sizeof(TMD3Triangle), size));
            if (!r.Seek(At(p, s.OfsST)) || !r.ReadArray(s.TexCoords, verts))
                return Fail(why, SectionReason(section() + ": texture coordinates", p + s.OfsST, verts,
                                               sizeof(TMD3TexCoord), size));
            if (!r.Seek(At(p, s.OfsXyzNormals)) || !r.ReadArray(s.BaseVertices, base))
                return Fail(why, SectionReason(section() + ": base vertices", p + s.OfsXyzNormals, base,
                                               sizeof(TMD3Vertex), size));
            if (!r.Seek(At(p, s.OfsXyzCompressed)) || !r.ReadArray(s.CompressedVertices, comp))
                return Fail(why, SectionReason(section() + ": compressed vertices", p + s.OfsXyzCompressed,
                                               comp, sizeof(std::uint32_t), size));
            if (!r.Seek(At(p, s.OfsFrameBaseFrames)) || !r.ReadArray(s.FrameBaseFrames, frames))
                return Fail(why, SectionReason(section() + ": frame base frames", p + s.OfsFrameBaseFrames,
                                               frames, sizeof(std::int16_t), size));
            if (!r.Seek(At(p, s.OfsFrameCompFrames)) || !r.ReadArray(s.FrameCompFrames, frames))
                return Fail(why, SectionReason(section() + ": frame compressed frames",
                                               p + s.OfsFrameCompFrames, frames, sizeof(std::int16_t), size));

            for (std::size_t t = 0; t < s.Triangles.size(); ++t)
                for (std::int32_t v : s.Triangles[t].Indexes)
                    if (v < 0 || v >= s.NumVerts)
                        return Fail(why,
                                    IndexReason(section(), "triangle", t, "refers to", "vertex", v, verts));
            for (std::size_t f = 0; f < frames; ++f) {
                const std::int16_t b = s.FrameBaseFrames[f];
                if (b < 0 || b >= s.NumBaseFrames)
                    return Fail(why, IndexReason(section(), "frame", f, "refers to", "base frame", b,
                                                 static_cast<std::uint64_t>(s.NumBaseFrames)));
                const std::int16_t c = s.FrameCompFrames[f];
                if (c < -1 || c >= s.NumCompFrames)
                    return Fail(why, IndexReason(section(), "frame", f, "refers to", "compressed frame", c,
                                                 static_cast<std::uint64_t>(s.NumCompFrames)));
            }
            decompressed += frames * verts * sizeof(TMD3Vertex);
            if (decompressed > limit)
                return Fail(why, section() + ": the decompressed model would take more than " +
                                     std::to_string(ExpansionLimit) + " times the file's " +
                                     std::to_string(size) + " bytes (frames share their stored vertices)");
            p += s.OfsEnd;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(why, OutOfMemoryReason);
    } catch (const std::length_error&) {
        return Fail(why, OutOfMemoryReason);
    }
}

void DecompressMDC(const TMDCFile& file, TMD3& md3) {
    md3.Clear();
    THeader& h = md3.Header;
    std::memcpy(h.Ident, "IDP3", 4);
    h.Version = 15;
    std::memcpy(h.Name, file.Name, sizeof h.Name);
    h.Flags = file.Flags;
    h.NumFrames = file.NumFrames;
    h.NumTags = file.NumTags;
    h.NumSurfaces = file.NumSurfaces;
    h.NumSkins = file.NumSkins;
    const auto F = static_cast<std::size_t>(file.NumFrames);
    const auto T = static_cast<std::size_t>(file.NumTags);
    h.Frames.assign(file.Frames.begin(), file.Frames.begin() + static_cast<std::ptrdiff_t>(F));
    h.Tags.resize(F * T);
    for (std::size_t f = 0; f < F; ++f)
        for (std::size_t t = 0; t < T; ++t) {
            const TMDCTag& c = file.Tags[f * T + t];
            TMD3Tag& tag = h.Tags[f * T + t];
            std::memcpy(tag.Name, file.TagNames[t].Name, sizeof tag.Name);
            tag.Origin = {static_cast<float>(c.Xyz[0]) / 64.0f, static_cast<float>(c.Xyz[1]) / 64.0f,
                          static_cast<float>(c.Xyz[2]) / 64.0f};
            tag.Axis = MDCTagAxis(c);
        }
    // The normals of compressed frames, as the MD3's packed angles.
    std::array<std::uint16_t, 256> normals{};
    for (std::size_t i = 0; i < normals.size(); ++i)
        normals[i] = EncodeNormal(MDCNormals()[i]);

    h.Surfaces.resize(static_cast<std::size_t>(file.NumSurfaces));
    for (std::size_t i = 0; i < h.Surfaces.size(); ++i) {
        const TMDCSurface& c = file.Surfaces[i];
        TSurface& s = h.Surfaces[i];
        std::memcpy(s.Name, c.Name, sizeof s.Name);
        s.Flags = c.Flags;
        s.NumFrames = file.NumFrames;
        s.NumShaders = c.NumShaders;
        s.NumVerts = c.NumVerts;
        s.NumTriangles = c.NumTriangles;
        s.Shaders = c.Shaders;
        s.Triangles = c.Triangles;
        s.TexCoords = c.TexCoords;
        for (TMD3TexCoord& st : s.TexCoords)
            st.T = 1.0f - st.T; // as TMD3 keeps them
        const auto V = static_cast<std::size_t>(c.NumVerts);
        s.Vertices.resize(F * V);
        for (std::size_t f = 0; f < F; ++f) {
            const auto b = static_cast<std::size_t>(c.FrameBaseFrames[f]);
            const std::int16_t comp = c.FrameCompFrames[f];
            for (std::size_t v = 0; v < V; ++v) {
                const TMD3Vertex& base = c.BaseVertices[b * V + v];
                TMD3Vertex& out = s.Vertices[f * V + v];
                if (comp < 0) {
                    out = base;
                    continue;
                }
                const std::uint32_t packed = c.CompressedVertices[static_cast<std::size_t>(comp) * V + v];
                out.X = OffsetCoordinate(base.X, packed, 0);
                out.Y = OffsetCoordinate(base.Y, packed, 1);
                out.Z = OffsetCoordinate(base.Z, packed, 2);
                out.Normal = normals[MDCNormalIndex(packed)];
            }
        }
    }
}

bool CompressMD3(const TMD3& md3, TMDCFile& file, std::string& why) {
    file = TMDCFile{};
    const THeader& h = md3.Header;
    if (h.NumFrames < 1) return Fail(why, "an MDC file needs at least one frame");
    if (h.NumFrames > MaxFrames)
        return Fail(why, "an MDC file holds at most " + std::to_string(MaxFrames) +
                             " frames, the model has " + std::to_string(h.NumFrames));
    if (h.NumTags < 0 || h.NumSurfaces < 0) return Fail(why, "the model's counts are negative");
    const auto F = static_cast<std::size_t>(h.NumFrames);
    const auto T = static_cast<std::size_t>(h.NumTags);
    const auto S = static_cast<std::size_t>(h.NumSurfaces);
    if (!HasRecords(h.Frames, F) || !HasRecords(h.Tags, F * T) || !HasRecords(h.Surfaces, S))
        return Fail(why, "the model holds fewer frames, tags or surfaces than it counts");
    for (std::size_t i = 0; i < S; ++i) {
        const TSurface& s = h.Surfaces[i];
        if (s.NumVerts < 0 || s.NumShaders < 0 || s.NumTriangles < 0 ||
            !HasRecords(s.Shaders, static_cast<std::uint64_t>(s.NumShaders)) ||
            !HasRecords(s.Triangles, static_cast<std::uint64_t>(s.NumTriangles)) ||
            !HasRecords(s.TexCoords, static_cast<std::uint64_t>(s.NumVerts)) ||
            !HasRecords(s.Vertices, F * static_cast<std::uint64_t>(s.NumVerts)))
            return Fail(why, Numbered("surface", i, s.Name) + " holds fewer records than it counts");
    }

    // The base frames, chosen for the model as a whole so that surfaces cannot tear apart between them.
    std::vector<std::size_t> baseFrames{0};
    for (std::size_t f = 1; f < F; ++f)
        for (std::size_t i = 0; i < S; ++i)
            if (!CanCompressFrame(h.Surfaces[i], f, baseFrames.back())) {
                baseFrames.push_back(f);
                break;
            }

    TMDCHeaderFields& fh = file;
    std::memcpy(fh.Name, h.Name, sizeof fh.Name);
    fh.Flags = h.Flags;
    fh.NumFrames = h.NumFrames;
    fh.NumTags = h.NumTags;
    fh.NumSurfaces = h.NumSurfaces;
    fh.NumSkins = h.NumSkins;
    file.Frames.assign(h.Frames.begin(), h.Frames.begin() + static_cast<std::ptrdiff_t>(F));
    // The names once, from the first frame's tags.
    file.TagNames.resize(T);
    for (std::size_t t = 0; t < T; ++t)
        std::memcpy(file.TagNames[t].Name, h.Tags[t].Name, sizeof file.TagNames[t].Name);
    file.Tags.resize(F * T);
    for (std::size_t k = 0; k < F * T; ++k) {
        const TMD3Tag& tag = h.Tags[k];
        TMDCTag& c = file.Tags[k];
        // The game's converter truncates the origin towards zero; rounding keeps it within half a unit.
        c.Xyz[0] = ClampedShort(std::nearbyint(static_cast<double>(tag.Origin.X) * 64.0));
        c.Xyz[1] = ClampedShort(std::nearbyint(static_cast<double>(tag.Origin.Y) * 64.0));
        c.Xyz[2] = ClampedShort(std::nearbyint(static_cast<double>(tag.Origin.Z) * 64.0));
        MDCTagAngles(tag.Axis, c.Angles);
    }

    const std::size_t B = baseFrames.size();
    TNormalIndexes normalIndex;
    file.Surfaces.resize(S);
    for (std::size_t i = 0; i < S; ++i) {
        const TSurface& s = h.Surfaces[i];
        TMDCSurface& c = file.Surfaces[i];
        std::memcpy(c.Name, s.Name, sizeof c.Name);
        c.Flags = s.Flags;
        c.NumBaseFrames = static_cast<std::int32_t>(B);
        c.NumCompFrames = static_cast<std::int32_t>(F - B);
        c.NumShaders = s.NumShaders;
        c.NumVerts = s.NumVerts;
        c.NumTriangles = s.NumTriangles;
        c.Shaders.assign(s.Shaders.begin(), s.Shaders.begin() + s.NumShaders);
        c.Triangles.assign(s.Triangles.begin(), s.Triangles.begin() + s.NumTriangles);
        c.TexCoords.assign(s.TexCoords.begin(), s.TexCoords.begin() + s.NumVerts);
        for (TMD3TexCoord& st : c.TexCoords)
            st.T = 1.0f - st.T; // as the file stores them
        const auto V = static_cast<std::size_t>(s.NumVerts);
        c.BaseVertices.reserve(B * V);
        c.CompressedVertices.reserve((F - B) * V);
        c.FrameBaseFrames.resize(F);
        c.FrameCompFrames.resize(F);
        std::size_t b = 0; // base frames met so far
        std::int16_t comp = 0;
        for (std::size_t f = 0; f < F; ++f) {
            if (b < B && baseFrames[b] == f) {
                c.BaseVertices.insert(c.BaseVertices.end(),
                                      s.Vertices.begin() + static_cast<std::ptrdiff_t>(f * V),
                                      s.Vertices.begin() + static_cast<std::ptrdiff_t>((f + 1) * V));
                c.FrameBaseFrames[f] = static_cast<std::int16_t>(b);
                c.FrameCompFrames[f] = -1;
                ++b;
                continue;
            }
            const std::size_t from = baseFrames[b - 1];
            for (std::size_t v = 0; v < V; ++v) {
                const TMD3Vertex& now = s.Vertices[f * V + v];
                std::uint32_t packed = 0;
                if (!CompressPosition(s.Vertices[from * V + v], now, packed))
                    return Fail(why, Numbered("surface", i, s.Name) + ": frame " + std::to_string(f) +
                                         " cannot be compressed");
                c.CompressedVertices.push_back(packed | static_cast<std::uint32_t>(normalIndex(now.Normal))
                                                            << 24);
            }
            c.FrameBaseFrames[f] = static_cast<std::int16_t>(b - 1);
            c.FrameCompFrames[f] = comp++;
        }
    }
    return true;
}

std::vector<std::uint8_t> WriteMDCFile(TMDCFile& file) {
    const auto F = static_cast<std::uint64_t>(std::max(file.NumFrames, 0));
    const auto T = static_cast<std::uint64_t>(std::max(file.NumTags, 0));
    // Arrays that hold fewer records than counted make no file (checked before anything is allocated).
    if (file.NumSurfaces < 0 || static_cast<std::size_t>(file.NumSurfaces) > file.Surfaces.size() ||
        !HasRecords(file.Frames, F) || !HasRecords(file.TagNames, T) || !HasRecords(file.Tags, F * T))
        return {};
    // Sections in the order of the game's converter (R_MDC_ConvertMD3): frames, tag names, tags, surfaces; in
    // a surface: triangles, shaders, texture coordinates, base vertices, compressed vertices, the two tables.
    std::uint64_t at = HeaderSize;
    file.OfsFrames = static_cast<std::int32_t>(at);
    at += F * sizeof(TMD3Frame);
    const std::uint64_t ofsTagNames = at;
    at += T * sizeof(TMDCTagName);
    const std::uint64_t ofsTags = at;
    at += F * T * sizeof(TMDCTag);
    const std::uint64_t ofsSurfaces = at;
    for (int i = 0; i < file.NumSurfaces; ++i) {
        TMDCSurface& s = file.Surfaces[static_cast<std::size_t>(i)];
        if (s.NumShaders < 0 || s.NumTriangles < 0 || s.NumVerts < 0 || s.NumBaseFrames < 0 ||
            s.NumCompFrames < 0)
            return {};
        const auto V = static_cast<std::uint64_t>(s.NumVerts);
        if (!HasRecords(s.Triangles, static_cast<std::uint64_t>(s.NumTriangles)) ||
            !HasRecords(s.Shaders, static_cast<std::uint64_t>(s.NumShaders)) || !HasRecords(s.TexCoords, V) ||
            !HasRecords(s.BaseVertices, V * static_cast<std::uint64_t>(s.NumBaseFrames)) ||
            !HasRecords(s.CompressedVertices, V * static_cast<std::uint64_t>(s.NumCompFrames)) ||
            !HasRecords(s.FrameBaseFrames, F) || !HasRecords(s.FrameCompFrames, F))
            return {};
        std::uint64_t o = SurfaceHeaderSize;
        const auto field = [](std::uint64_t v) {
            return static_cast<std::int32_t>(std::min<std::uint64_t>(v, INT32_MAX));
        };
        s.OfsTriangles = field(o);
        o += static_cast<std::uint64_t>(s.NumTriangles) * sizeof(TMD3Triangle);
        s.OfsShaders = field(o);
        o += static_cast<std::uint64_t>(s.NumShaders) * sizeof(TMD3Shader);
        s.OfsST = field(o);
        o += V * sizeof(TMD3TexCoord);
        s.OfsXyzNormals = field(o);
        o += V * static_cast<std::uint64_t>(s.NumBaseFrames) * sizeof(TMD3Vertex);
        s.OfsXyzCompressed = field(o);
        o += V * static_cast<std::uint64_t>(s.NumCompFrames) * sizeof(std::uint32_t);
        s.OfsFrameBaseFrames = field(o);
        o += F * sizeof(std::int16_t);
        s.OfsFrameCompFrames = field(o);
        o += F * sizeof(std::int16_t);
        if (o > INT32_MAX) return {};
        s.OfsEnd = static_cast<std::int32_t>(o);
        at += o;
        if (at > INT32_MAX) return {};
    }
    if (at > INT32_MAX) return {};
    file.OfsTagNames = static_cast<std::int32_t>(ofsTagNames);
    file.OfsTags = static_cast<std::int32_t>(ofsTags);
    file.OfsSurfaces = static_cast<std::int32_t>(ofsSurfaces);
    file.OfsEnd = static_cast<std::int32_t>(at);

    std::vector<std::uint8_t> out;
    try {
        out.reserve(static_cast<std::size_t>(at));
        AppendRecord(out, static_cast<const TMDCHeaderFields&>(file));
        if (!AppendRecords(out, file.Frames, F) || !AppendRecords(out, file.TagNames, T) ||
            !AppendRecords(out, file.Tags, F * T))
            return {};
        for (int i = 0; i < file.NumSurfaces; ++i) {
            const TMDCSurface& s = file.Surfaces[static_cast<std::size_t>(i)];
            const auto V = static_cast<std::uint64_t>(s.NumVerts);
            AppendRecord(out, static_cast<const TMDCSurfaceFields&>(s));
            if (!AppendRecords(out, s.Triangles, static_cast<std::uint64_t>(s.NumTriangles)) ||
                !AppendRecords(out, s.Shaders, static_cast<std::uint64_t>(s.NumShaders)) ||
                !AppendRecords(out, s.TexCoords, V) ||
                !AppendRecords(out, s.BaseVertices, V * static_cast<std::uint64_t>(s.NumBaseFrames)) ||
                !AppendRecords(out, s.CompressedVertices, V * static_cast<std::uint64_t>(s.NumCompFrames)) ||
                !AppendRecords(out, s.FrameBaseFrames, F) || !AppendRecords(out, s.FrameCompFrames, F))
                return {};
        }
    } catch (const std::bad_alloc&) {
        return {};
    }
    return out;
}

std::vector<std::uint8_t> MD3ToMDCBytes(const TMD3& md3, std::string* why) {
    std::string reason;
    try {
        TMDCFile file;
        if (!CompressMD3(md3, file, reason)) {
            if (why) *why = reason;
            return {};
        }
        std::vector<std::uint8_t> bytes = WriteMDCFile(file);
        if (bytes.empty() && why) *why = "the compressed model does not fit the format's 2 GB offsets";
        return bytes;
    } catch (const std::bad_alloc&) {
        if (why) *why = "not enough memory to compress the model";
    } catch (const std::length_error&) {
        if (why) *why = "not enough memory to compress the model";
    }
    return {};
}

bool SaveMD3AsMDC(const TMD3& md3, const std::string& fileName, std::string* why) {
    const std::vector<std::uint8_t> bytes = MD3ToMDCBytes(md3, why);
    if (bytes.empty()) return false;
    return SaveToFileWith(fileName, [&bytes](auto& file) { return file.Write(bytes.data(), bytes.size()); });
}

bool TMDC::LoadFromFile(const std::string& fileName) {
    Model.Clear();
    Origin = {};
    std::vector<std::uint8_t> buffer;
    return ReadModelFile(fileName, buffer, "IDPC", LoadError_) && LoadFromMemory(buffer);
}

bool TMDC::LoadFromMemory(std::span<const std::uint8_t> data) {
    Model.Clear();
    Origin = {};
    LoadError_.clear();
    try {
        TMDCFile file;
        if (!ReadMDCFile(data, file, LoadError_)) return false;
        DecompressMDC(file, Model);
        Origin.FromMDC = true;
        for (const TMDCSurface& s : file.Surfaces) {
            Origin.BaseFrames = std::max(Origin.BaseFrames, s.NumBaseFrames);
            Origin.CompressedFrames = std::max(Origin.CompressedFrames, s.NumCompFrames);
        }
        return true;
    } catch (const std::bad_alloc&) {
        Model.Clear();
        return Fail(LoadError_, OutOfMemoryReason);
    } catch (const std::length_error&) {
        Model.Clear();
        return Fail(LoadError_, OutOfMemoryReason);
    }
}

std::vector<std::uint8_t> TMDC::SaveToMemory() const {
    return MD3ToMDCBytes(Model);
}

bool TMDC::SaveToFile(const std::string& fileName) const {
    return SaveMD3AsMDC(Model, fileName);
}

} // namespace tarvel
