// MDS writing: the model's bytes, and the way back from an MDM mesh and an MDX animation to one MDS.
//
// The layout is the RTCW one (qfiles.h of the RTCW sources: mdsHeader_t, mdsSurface_t, mdsVertex_t,
// mdsFrame_t, mdsBoneInfo_t, mdsTag_t): tags are bones flagged BONEFLAG_TAG that the tag list names, and
// tr_animation.c places a bone at its parent plus its distance along the direction of its offset angles,
// turned by its own angles.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "io/ModelSave.h"
#include "models/SkinnedSurfaceWriting.h"
#include "models/uMD3.h"
#include "models/uMDS.h"

namespace tarvel {

namespace {

constexpr std::uint64_t HeaderSize = sizeof(TMDSHeader);
constexpr std::uint64_t TagSize = sizeof(TMDSTag);
constexpr std::uint64_t BoneSize = sizeof(TMDSBone);
constexpr std::uint64_t FrameBlockSize = sizeof(TMDXFrameFields);
constexpr std::uint64_t CompressedBoneSize = sizeof(TMDXCompressedBone);

template <typename T> bool Consistent(const std::vector<T>& v, std::uint32_t count) {
    return v.size() == count;
}

} // namespace

template <typename Sink> bool TMDS::WriteTo(Sink& sink) {
    // A model whose counts contradict its arrays is not written.
    if (!Consistent(Surfaces, Header.NumSurfaces) || !Consistent(Tags, Header.NumTags) ||
        !Consistent(Bones, Header.NumBones) || !Consistent(Frames, Header.NumFrames))
        return false;
    for (const TMDSFrame& f : Frames)
        if (!Consistent(f.Bones, Header.NumBones)) return false;
    for (const TMDSSurface& s : Surfaces)
        if (!SkinnedSurfaceConsistent(s)) return false;

    // Header, frames, bones, surfaces, tags. The surfaces' header offsets are negative 32-bit numbers, so the
    // whole file must stay below 2 GiB.
    std::uint64_t at = HeaderSize;
    const std::uint64_t framesAt = at;
    at += Header.NumFrames * (FrameBlockSize + CompressedBoneSize * Header.NumBones);
    const std::uint64_t bonesAt = at;
    at += BoneSize * Header.NumBones;
    const std::uint64_t surfacesAt = at;
    for (TMDSSurface& s : Surfaces)
        if (!PlaceSkinnedSurface<TMDSVertexFields>(s, at)) return false;
    const std::uint64_t tagsAt = at;
    at += TagSize * Header.NumTags;
    if (at > INT32_MAX) return false;
    Header.OfsFrames = static_cast<std::uint32_t>(framesAt);
    Header.OfsBones = static_cast<std::uint32_t>(bonesAt);
    Header.OfsSurfaces = static_cast<std::uint32_t>(surfacesAt);
    Header.OfsTags = static_cast<std::uint32_t>(tagsAt);
    Header.OfsEnd = static_cast<std::uint32_t>(at);

    if (!sink.Write(&Header, HeaderSize)) return false;
    for (const TMDSFrame& f : Frames) {
        const TMDXFrameFields& ff = f;
        if (!sink.Write(&ff, FrameBlockSize)) return false;
        if (!f.Bones.empty() && !sink.Write(f.Bones.data(), CompressedBoneSize * f.Bones.size()))
            return false;
    }
    if (!Bones.empty() && !sink.Write(Bones.data(), BoneSize * Bones.size())) return false;
    for (const TMDSSurface& s : Surfaces)
        if (!WriteSkinnedSurface<TMDSVertexFields>(sink, s)) return false;
    if (!Tags.empty() && !sink.Write(Tags.data(), TagSize * Tags.size())) return false;
    return true;
}

std::vector<std::uint8_t> TMDS::SaveToMemory() {
    return SaveToMemoryWith([this](auto& sink) { return WriteTo(sink); });
}

bool TMDS::SaveToFile(const std::string& fileName) {
    // Throws when the file cannot be created.
    return SaveToFileWith(fileName, [this](auto& file) { return WriteTo(file); });
}

namespace {

constexpr double Pi = 3.14159265358979323846;

// Degrees as compressed angle units (360/65536 degrees), the nearest, wrapped into 16 bits.
std::int16_t DegreesToMDXAngle(double degrees) {
    const double units = std::nearbyint(degrees * 65536.0 / 360.0);
    const auto wrapped = static_cast<std::uint16_t>(static_cast<std::int64_t>(units) & 0xFFFF);
    return static_cast<std::int16_t>(wrapped);
}

// One compressed angle unit in radians.
constexpr double UnitRadians = 2.0 * Pi / 65536.0;

// The length of a vector, in double precision.
float Length(const TVector& v) {
    const double x = v.X, y = v.Y, z = v.Z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

double Degrees(double radians) {
    return radians * 180.0 / Pi;
}

// Rx(angle 2) * Ry(-angle 0) * Rz(angle 1) of compressed angles, in double precision: the rotation MDSTagAxis
// gives and posing turns a bone by.
struct TRotation {
    double M[3][3];
};

TRotation BoneRotation(const TMDXCompressedBone& c) {
    const double a = static_cast<double>(c.Angles[0]) * UnitRadians;
    const double b = static_cast<double>(c.Angles[1]) * UnitRadians;
    const double g = static_cast<double>(c.Angles[2]) * UnitRadians;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cc = std::cos(g),
                 sc = std::sin(g);
    return {{{ca * cb, -ca * sb, -sa},
             {cc * sb - sc * sa * cb, cc * cb + sc * sa * sb, -sc * ca},
             {sc * sb + cc * sa * cb, sc * cb - cc * sa * sb, cc * ca}}};
}

// The compressed angles of a rotation given as axis rows (each to the nearest unit): angle 0 from element
// (0, 2), angle 1 from row 0, angle 2 from column 2; at a right angle 0 (where angles 1 and 2 turn about the
// same line) angle 2 is 0 and angle 1 comes from row 1. An axis that is no rotation gets the angles these
// elements give.
void AxisToAngles(const TAxis& axis, std::int16_t angles[3]) {
    const auto e = [&axis](int r, int c) {
        const TVector& row = axis.Rows[r];
        return static_cast<double>(c == 0 ? row.X : c == 1 ? row.Y : row.Z);
    };
    const double sa = std::clamp(-e(0, 2), -1.0, 1.0);
    const double a = std::asin(sa);
    double b = 0.0;
    double g = 0.0;
    if (std::cos(a) > 1e-6) {
        b = std::atan2(-e(0, 1), e(0, 0));
        g = std::atan2(-e(1, 2), e(2, 2));
    } else {
        b = std::atan2(e(1, 0), e(1, 1));
    }
    angles[0] = DegreesToMDXAngle(Degrees(a));
    angles[1] = DegreesToMDXAngle(Degrees(b));
    angles[2] = DegreesToMDXAngle(Degrees(g));
}

// The offset angles whose direction, turned as posing turns it (Ry(-angle 0) * Rz(angle 1) applied to
// (1, 0, 0)), is the direction of v; (0, 0) for a zero vector.
void DirectionToOfsAngles(const double v[3], std::int16_t ofs[2]) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(length > 0.0)) {
        ofs[0] = ofs[1] = 0;
        return;
    }
    const double a = std::asin(std::clamp(-v[2] / length, -1.0, 1.0));
    const double b = std::atan2(-v[1], v[0]);
    ofs[0] = DegreesToMDXAngle(Degrees(a));
    ofs[1] = DegreesToMDXAngle(Degrees(b));
}

std::string Quoted(const char* what, std::size_t index, const std::string& name) {
    return std::string(what) + ' ' + std::to_string(index) + " \"" + name + '"';
}

// The bones from a tag's bone up to the root, root first; empty for no bone. A loop in the parents ends it.
std::vector<std::uint32_t> ChainToRoot(const TMDX& animation, std::int32_t bone) {
    std::vector<std::uint32_t> chain;
    while (bone >= 0 && static_cast<std::size_t>(bone) < animation.Bones.size() &&
           chain.size() < animation.Bones.size()) {
        chain.push_back(static_cast<std::uint32_t>(bone));
        bone = animation.Bones[static_cast<std::size_t>(bone)].Parent;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

bool CheckCounts(const TMDM& mesh, const TMDX& animation, std::string& why) {
    if (mesh.Surfaces.size() != mesh.Header.NumSurfaces || mesh.Tags.size() != mesh.Header.NumTags)
        return (why = "the mesh's surface or tag count differs from its lists", false);
    if (animation.Frames.size() != animation.Header.NumFrames ||
        animation.Bones.size() != animation.Header.NumBones)
        return (why = "the animation's frame or bone count differs from its lists", false);
    const std::size_t bones = animation.Bones.size();
    for (std::size_t f = 0; f < animation.Frames.size(); ++f)
        if (animation.Frames[f].Bones.size() != bones)
            return (why = "frame " + std::to_string(f) + " holds " +
                          std::to_string(animation.Frames[f].Bones.size()) + " bones, the skeleton " +
                          std::to_string(bones),
                    false);
    for (std::size_t i = 0; i < mesh.Surfaces.size(); ++i) {
        const TMDMSurface& s = mesh.Surfaces[i];
        const std::string section = Quoted("surface", i, ArrayToName(s.Name));
        if (s.Vertices.size() != s.NumVerts || s.Triangles.size() != s.NumTriangles ||
            s.CollapseMap.size() != s.NumVerts || s.BoneRefs.size() != s.NumBoneRefs)
            return (why = section + ": a count differs from its list", false);
        for (std::size_t v = 0; v < s.Vertices.size(); ++v) {
            const TMDMVertex& vx = s.Vertices[v];
            if (vx.Weights.size() != vx.NumWeights)
                return (why = section + ": vertex " + std::to_string(v) +
                              ": the weight count differs from its list",
                        false);
            for (std::size_t w = 0; w < vx.Weights.size(); ++w) {
                const std::int32_t b = vx.Weights[w].BoneIndex;
                if (b < 0 || static_cast<std::size_t>(b) >= bones)
                    return (why = section + ": vertex " + std::to_string(v) + " weight " + std::to_string(w) +
                                  " names bone " + std::to_string(b) + ", not in the skeleton (" +
                                  std::to_string(bones) + " bones)",
                            false);
            }
        }
        for (const TMDMTriangle& t : s.Triangles)
            for (std::uint32_t k : t.Indexes)
                if (k >= s.NumVerts)
                    return (why = section + ": a triangle names vertex " + std::to_string(k) + " of " +
                                  std::to_string(s.NumVerts),
                            false);
        for (std::uint32_t k : s.CollapseMap)
            if (k >= s.NumVerts)
                return (why = section + ": the collapse map names vertex " + std::to_string(k) + " of " +
                              std::to_string(s.NumVerts),
                        false);
        for (std::size_t r = 0; r < s.BoneRefs.size(); ++r)
            if (s.BoneRefs[r] >= bones)
                return (why = section + ": bone reference " + std::to_string(r) + " names bone " +
                              std::to_string(s.BoneRefs[r]) + ", not in the skeleton (" +
                              std::to_string(bones) + " bones)",
                        false);
    }
    return true;
}

void BuildSurface(const TMDMSurface& in, std::size_t index, TMDSSurface& out,
                  std::vector<std::string>& warnings) {
    static_cast<TMDMSurfaceFields&>(out) = in;
    out.ShaderIndex = 0;
    if (in.ShaderIndex != 0)
        warnings.push_back(Quoted("surface", index, ArrayToName(in.Name)) + ": shader index " +
                           std::to_string(in.ShaderIndex) + " not carried (an MDS names its shader only)");
    out.Vertices.resize(in.Vertices.size());
    for (std::size_t v = 0; v < in.Vertices.size(); ++v) {
        const TMDMVertex& a = in.Vertices[v];
        TMDSVertex& b = out.Vertices[v];
        b.Normal = a.Normal;
        b.TexCoords[0] = a.TexCoords[0];
        b.TexCoords[1] = a.TexCoords[1];
        b.NumWeights = a.NumWeights;
        b.Weights = a.Weights;
        // The bone the vertex stays at a fixed distance from: that of its heaviest weight.
        const auto heaviest =
            std::max_element(a.Weights.begin(), a.Weights.end(),
                             [](const TMDMWeight& x, const TMDMWeight& y) { return x.Weight < y.Weight; });
        if (heaviest != a.Weights.end()) {
            b.FixedParent = heaviest->BoneIndex;
            b.FixedDist = Length(heaviest->Offset);
        }
    }
    out.Triangles = in.Triangles;
    out.CollapseMap = in.CollapseMap;
    out.BoneRefs = in.BoneRefs;
}

bool AxisIsRotation(const TAxis& given, const TAxis& made) {
    constexpr float Tolerance = 0.001f;
    for (int r = 0; r < 3; ++r)
        if (std::fabs(given.Rows[r].X - made.Rows[r].X) > Tolerance ||
            std::fabs(given.Rows[r].Y - made.Rows[r].Y) > Tolerance ||
            std::fabs(given.Rows[r].Z - made.Rows[r].Z) > Tolerance)
            return false;
    return true;
}

} // namespace

bool ConvertToMDS(const TMDM& mesh, const TMDX& animation, TMDS& model, TMDSBuildResult* result) {
    TMDSBuildResult report;
    model.Clear();
    model.Header = TMDSHeader{};
    bool ok = CheckCounts(mesh, animation, report.Error);
    if (ok) {
        std::vector<std::string>& warnings = report.Warnings;
        TMDSHeader& h = model.Header;
        std::memcpy(h.Name, mesh.Header.Name, sizeof h.Name);
        // The two level-of-detail numbers sit the other way round in an MDM.
        h.LODScale = mesh.Header.LODBias;
        h.LODBias = mesh.Header.LODScale;
        h.TorsoParent = animation.Header.TorsoParent;

        model.Surfaces.resize(mesh.Surfaces.size());
        for (std::size_t i = 0; i < mesh.Surfaces.size(); ++i)
            BuildSurface(mesh.Surfaces[i], i, model.Surfaces[i], warnings);

        // The skeleton's bones keep their indices; the tag bones follow.
        const std::size_t skeleton = animation.Bones.size();
        model.Bones = animation.Bones;
        for (std::size_t b = 0; b < skeleton; ++b)
            if (model.Bones[b].Flags != 0) {
                warnings.push_back(Quoted("bone", b, ArrayToName(model.Bones[b].Name)) + ": flags " +
                                   std::to_string(model.Bones[b].Flags) +
                                   " not carried (an MDS marks its tag bones with them)");
                model.Bones[b].Flags = 0;
            }
        model.Frames = animation.Frames;
        if (model.Frames.empty() && !mesh.Tags.empty())
            warnings.push_back("no frames: the tags' axes and offsets not carried");

        for (std::size_t t = 0; t < mesh.Tags.size(); ++t) {
            const TMDMTag& tag = mesh.Tags[t];
            const std::string section = Quoted("tag", t, ArrayToName(tag.Name));
            const bool onBone = tag.BoneIndex >= 0 && static_cast<std::size_t>(tag.BoneIndex) < skeleton;
            if (!onBone)
                warnings.push_back(section + ": bone " + std::to_string(tag.BoneIndex) +
                                   " is not in the skeleton; written on no bone");
            else if (ChainToRoot(animation, tag.BoneIndex) != tag.BoneRefs)
                warnings.push_back(
                    section + ": bone references not carried (the conversion makes them from the skeleton)");

            TMDSBone bone;
            std::memcpy(bone.Name, tag.Name, sizeof bone.Name);
            bone.Parent = onBone ? tag.BoneIndex : -1;
            bone.TorsoWeight =
                onBone ? animation.Bones[static_cast<std::size_t>(tag.BoneIndex)].TorsoWeight : 0.0f;
            bone.ParentDist = Length(tag.Offset);
            bone.Flags = MDSTagBoneFlag;
            const auto boneIndex = static_cast<std::int32_t>(model.Bones.size());
            model.Bones.push_back(bone);

            TMDSTag entry;
            std::memcpy(entry.Name, tag.Name, sizeof entry.Name);
            entry.TorsoWeight = bone.TorsoWeight;
            entry.BoneIndex = boneIndex;
            model.Tags.push_back(entry);

            TMDXCompressedBone c{};
            AxisToAngles(tag.Axis, c.Angles);
            if (!AxisIsRotation(tag.Axis, MDSTagAxis(c)))
                warnings.push_back(
                    section +
                    ": the axis is not a rotation; the angles its first row and third column give written");
            // Posing places a tag at its bone plus the offset (y negated) turned by the inverse of the bone's
            // rotation; the tag bone's direction from its parent is that turned offset, frame by frame.
            const double offset[3] = {tag.Offset.X, -static_cast<double>(tag.Offset.Y), tag.Offset.Z};
            for (TMDSFrame& frame : model.Frames) {
                TMDXCompressedBone fc = c;
                if (onBone) {
                    const TRotation p = BoneRotation(frame.Bones[static_cast<std::size_t>(tag.BoneIndex)]);
                    double v[3];
                    for (int r = 0; r < 3; ++r)
                        v[r] = p.M[r][0] * offset[0] + p.M[r][1] * offset[1] + p.M[r][2] * offset[2];
                    DirectionToOfsAngles(v, fc.OfsAngles);
                } else {
                    DirectionToOfsAngles(offset, fc.OfsAngles);
                }
                frame.Bones.push_back(fc);
            }
        }
        h.NumSurfaces = static_cast<std::uint32_t>(model.Surfaces.size());
        h.NumBones = static_cast<std::uint32_t>(model.Bones.size());
        h.NumFrames = static_cast<std::uint32_t>(model.Frames.size());
        h.NumTags = static_cast<std::uint32_t>(model.Tags.size());
    } else {
        model.Clear();
    }
    if (result) *result = std::move(report);
    return ok;
}

bool SaveAsMDS(const std::string& fileName, const TMDM& mesh, const TMDX& animation,
               TMDSBuildResult* result) {
    TMDS model;
    if (!ConvertToMDS(mesh, animation, model, result)) return false;
    return model.SaveToFile(fileName);
}

} // namespace tarvel
