#include "models/uMDS.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>

#include "io/BinaryReader.h"
#include "io/FileIO.h"
#include "math/uCalc.h"
#include "models/LoadReason.h"
#include "models/SkinnedSurfaceReading.h"
#include "models/uMD3.h"

namespace tarvel {

namespace {

constexpr std::uint64_t SurfaceBlockSize = sizeof(TMDMSurfaceFields);
constexpr std::uint64_t VertexSize = sizeof(TMDSVertexFields);
constexpr std::uint64_t TriangleSize = sizeof(TMDMTriangle);
constexpr std::uint64_t TagSize = sizeof(TMDSTag);
constexpr std::uint64_t BoneSize = sizeof(TMDSBone);
constexpr std::uint64_t FrameBlockSize = sizeof(TMDXFrameFields);
constexpr std::uint64_t CompressedBoneSize = sizeof(TMDXCompressedBone);

bool InBones(std::int64_t index, std::uint32_t bones) {
    return index >= 0 && index < static_cast<std::int64_t>(bones);
}

std::string NotInBones(const std::string& what, std::int64_t index, std::uint32_t bones) {
    return what + " names bone " + std::to_string(index) + ", not in the bone list (" +
           std::to_string(bones) + " bones)";
}

bool ReadSurface(TBudgetReader& in, std::uint64_t start, std::size_t index, std::uint32_t bones,
                 TMDSSurface& s, std::string& why) {
    TMDMSurfaceFields& f = s;
    if (!in.SeekTo(start) || !in.Read(f))
        return Fail(why, SectionReason(Numbered("surface", index) + " header",
                                       static_cast<std::int64_t>(start), 1, SurfaceBlockSize, in.Size()));
    // Named only when a check fails: a load that succeeds builds no text.
    const auto section = [&] { return Numbered("surface", index, s.Name); };
    if (!in.Plausible(s.NumVerts, VertexSize))
        return Fail(why, CountReason(section(), "NumVerts", s.NumVerts, VertexSize, in.Size()));
    if (!in.Plausible(s.NumTriangles, TriangleSize))
        return Fail(why, CountReason(section(), "NumTriangles", s.NumTriangles, TriangleSize, in.Size()));
    if (!in.Plausible(s.NumBoneRefs, 4))
        return Fail(why, CountReason(section(), "NumBoneRefs", s.NumBoneRefs, 4, in.Size()));
    if (!ReadSkinnedSurfaceSections<TMDSVertexFields>(in, start, s, section, why)) return false;
    // Every bone named must be in the list.
    for (std::size_t v = 0; v < s.Vertices.size(); ++v)
        for (std::size_t w = 0; w < s.Vertices[v].Weights.size(); ++w) {
            const std::int32_t b = s.Vertices[v].Weights[w].BoneIndex;
            if (!InBones(b, bones))
                return Fail(
                    why, NotInBones(section() + ": " + Numbered("vertex", v) + " weight " + std::to_string(w),
                                    b, bones));
        }
    for (std::size_t r = 0; r < s.BoneRefs.size(); ++r)
        if (s.BoneRefs[r] >= bones)
            return Fail(why,
                        NotInBones(section() + ": " + Numbered("bone reference", r), s.BoneRefs[r], bones));
    return true;
}

// Frames lie one after another: one check covers them all before anything is sized.
bool ReadFrames(TBudgetReader& in, std::uint32_t count, std::uint32_t bones, std::vector<TMDSFrame>& frames) {
    const std::uint64_t frameSize = FrameBlockSize + CompressedBoneSize * bones;
    if (!in.Take(count, frameSize)) return false;
    frames.resize(count);
    for (TMDSFrame& fr : frames) {
        TMDXFrameFields& ff = fr;
        if (!in.R.Read(ff) || !in.R.ReadArray(fr.Bones, bones)) return false;
    }
    return true;
}

} // namespace

void TMDS::Clear() {
    Surfaces.clear();
    Surfaces.shrink_to_fit();
    Tags.clear();
    Tags.shrink_to_fit();
    Bones.clear();
    Bones.shrink_to_fit();
    Frames.clear();
    Frames.shrink_to_fit();
    Header.NumSurfaces = 0;
    Header.NumTags = 0;
    Header.NumBones = 0;
    Header.NumFrames = 0;
}

bool TMDS::LoadFromFile(const std::string& fileName) {
    // The file is read before the held data is released: reading into memory just handed back to the system
    // costs far more than the read itself.
    std::vector<std::uint8_t> data;
    bool read = false;
    try {
        read = ReadModelFile(fileName, data, "MDSW", LoadError_);
    } catch (...) {
        Clear(); // the file cannot be opened
        throw;
    }
    if (!read) Clear();
    return read && LoadFromMemory(data);
}

bool TMDS::LoadFromMemory(std::span<const std::uint8_t> data) {
    Clear();
    LoadError_.clear();
    std::string& why = LoadError_;
    bool ok = false;
    try {
        TBudgetReader in(data);
        const std::uint64_t size = in.Size();
        ok = [&] {
            TMDSHeader h;
            if (!in.Read(h) || std::memcmp(h.Ident, "MDSW", 4) != 0)
                return Fail(why, HeaderReason("an MDS file", data, "MDSW", sizeof(TMDSHeader)));
            Header = h;
            Header.NumSurfaces = Header.NumTags = Header.NumBones = Header.NumFrames = 0;
            if (!in.Plausible(h.NumSurfaces, SurfaceBlockSize))
                return Fail(why, CountReason("header", "NumSurfaces", h.NumSurfaces, SurfaceBlockSize, size));
            if (!in.Plausible(h.NumTags, TagSize))
                return Fail(why, CountReason("header", "NumTags", h.NumTags, TagSize, size));
            if (!in.Plausible(h.NumBones, BoneSize))
                return Fail(why, CountReason("header", "NumBones", h.NumBones, BoneSize, size));

            // The bones first: every other section names them.
            if (!in.SeekTo(h.OfsBones) || !in.ReadArray(Bones, h.NumBones))
                return Fail(why, SectionReason("bones", h.OfsBones, h.NumBones, BoneSize, size));
            for (std::size_t b = 0; b < Bones.size(); ++b)
                if (Bones[b].Parent != -1 && !InBones(Bones[b].Parent, h.NumBones))
                    return Fail(why, Numbered("bone", b, Bones[b].Name) + ": parent " +
                                         std::to_string(Bones[b].Parent) + " is not in the bone list (" +
                                         std::to_string(h.NumBones) + " bones)");

            Surfaces.resize(h.NumSurfaces);
            std::uint64_t start = h.OfsSurfaces;
            for (std::size_t i = 0; i < Surfaces.size(); ++i) {
                if (!ReadSurface(in, start, i, h.NumBones, Surfaces[i], why)) return false;
                start += Surfaces[i].OfsEnd;
            }
            if (!in.SeekTo(h.OfsTags) || !in.ReadArray(Tags, h.NumTags))
                return Fail(why, SectionReason("tags", h.OfsTags, h.NumTags, TagSize, size));
            for (std::size_t t = 0; t < Tags.size(); ++t)
                if (!InBones(Tags[t].BoneIndex, h.NumBones))
                    return Fail(why,
                                NotInBones(Numbered("tag", t, Tags[t].Name), Tags[t].BoneIndex, h.NumBones));
            if (!in.SeekTo(h.OfsFrames) || !ReadFrames(in, h.NumFrames, h.NumBones, Frames))
                return Fail(why, SectionReason("frames", h.OfsFrames, h.NumFrames,
                                               FrameBlockSize + CompressedBoneSize * h.NumBones, size));
            Header = h;
            return true;
        }();
    } catch (const std::bad_alloc&) {
        ok = Fail(why, OutOfMemoryReason);
    } catch (const std::length_error&) {
        ok = Fail(why, OutOfMemoryReason);
    }
    if (!ok) Clear();
    return ok;
}

TAxis MDSTagAxis(const TMDXCompressedBone& c) {
    const TMatrix m = MatrixMultiply(MatrixMultiply(RotationMatrixX(MDXAngleToDegrees(c.Angles[2])),
                                                    RotationMatrixY(-MDXAngleToDegrees(c.Angles[0]))),
                                     RotationMatrixZ(MDXAngleToDegrees(c.Angles[1])));
    TAxis a;
    for (int r = 0; r < 3; ++r)
        a.Rows[r] = {m(r, 0), m(r, 1), m(r, 2)};
    return a;
}

std::uint32_t MDSTagReferenceFrame(std::uint32_t frameCount) {
    return frameCount > 3813 ? 3812 : 0;
}

namespace {

// The numbering of the converted skeleton: tag bones are left out, the others numbered in order.
class TBoneNumbering {
  public:
    explicit TBoneNumbering(const TMDS& model) : Model_(model), NewIndex_(model.Bones.size(), -1) {
        for (std::size_t i = 0; i < model.Bones.size(); ++i)
            if (!model.IsTagBone(i)) {
                NewIndex_[i] = static_cast<std::int32_t>(OldIndex_.size());
                OldIndex_.push_back(i);
            }
    }

    const std::vector<std::size_t>& Kept() const { return OldIndex_; }

    // The new index of a bone; a tag bone stands for its nearest ancestor that is kept; -1 when there is
    // none or the index is not a bone. The walk is bounded: parents that form a loop end it.
    std::int32_t Map(std::int64_t bone) const {
        for (std::size_t steps = 0; steps <= NewIndex_.size(); ++steps) {
            if (bone < 0 || static_cast<std::uint64_t>(bone) >= NewIndex_.size()) return -1;
            const auto b = static_cast<std::size_t>(bone);
            if (NewIndex_[b] >= 0) return NewIndex_[b];
            bone = Model_.Bones[b].Parent;
        }
        return -1;
    }

    // The kept parent of a bone (the bone itself left out).
    std::int32_t Parent(std::size_t bone) const { return Map(Model_.Bones[bone].Parent); }

  private:
    const TMDS& Model_;
    std::vector<std::int32_t> NewIndex_;
    std::vector<std::size_t> OldIndex_;
};

void ConvertAnimation(const TMDS& model, const TBoneNumbering& numbering, TMDX& animation) {
    const std::vector<std::size_t>& kept = numbering.Kept();
    TMDXHeader& h = animation.Header;
    h = TMDXHeader{};
    std::memcpy(h.Name, model.Header.Name, sizeof h.Name);
    h.NumFrames = model.Header.NumFrames;
    h.NumBones = static_cast<std::uint32_t>(kept.size());
    h.TorsoParent = model.Header.TorsoParent;

    animation.Frames.resize(model.Frames.size());
    for (std::size_t f = 0; f < model.Frames.size(); ++f) {
        const TMDSFrame& in = model.Frames[f];
        TMDXFrame& out = animation.Frames[f];
        static_cast<TMDXFrameFields&>(out) = in;
        out.Bones.resize(kept.size());
        for (std::size_t b = 0; b < kept.size(); ++b) {
            const TMDXCompressedBone& c = in.Bones[kept[b]];
            out.Bones[b] = {{c.Angles[0], c.Angles[1], c.Angles[2], 0}, {c.OfsAngles[0], c.OfsAngles[1]}};
        }
    }

    animation.Bones.resize(kept.size());
    for (std::size_t b = 0; b < kept.size(); ++b) {
        const TMDSBone& in = model.Bones[kept[b]];
        TMDXBone& out = animation.Bones[b];
        std::memcpy(out.Name, in.Name, sizeof out.Name);
        out.TorsoWeight = in.TorsoWeight;
        out.ParentDist = in.ParentDist;
        out.Flags = in.Flags;
        out.Parent = numbering.Parent(kept[b]);
    }
}

// The converted weights of a vertex: those whose bone has no kept stand-in are left out, and the others
// scaled to the vertex's total weight. Nothing changes for a vertex whose weights all stay.
void ConvertWeights(const TMDSVertex& in, const TBoneNumbering& numbering, TMDMVertex& out,
                    TMDSConvertResult& report) {
    out.Weights.clear();
    out.Weights.reserve(in.Weights.size());
    float total = 0.0f;
    float kept = 0.0f;
    for (const TMDMWeight& w : in.Weights) {
        total += w.Weight;
        TMDMWeight c = w;
        c.BoneIndex = numbering.Map(w.BoneIndex);
        if (c.BoneIndex < 0) continue;
        kept += w.Weight;
        out.Weights.push_back(c);
    }
    const auto dropped = static_cast<std::uint32_t>(in.Weights.size() - out.Weights.size());
    out.NumWeights = in.NumWeights - std::min(dropped, in.NumWeights);
    if (dropped == 0) return;
    report.DroppedWeights += dropped;
    if (out.Weights.empty()) {
        ++report.VerticesWithoutWeights;
        return;
    }
    const float scale = total / kept;
    if (std::isfinite(scale))
        for (TMDMWeight& w : out.Weights)
            w.Weight *= scale;
}

void ConvertSurface(const TMDSSurface& in, const TBoneNumbering& numbering, TMDMSurface& out,
                    TMDSConvertResult& report) {
    out.Ident = 9;
    std::memcpy(out.Name, in.Name, sizeof out.Name);
    std::memcpy(out.Shader, in.Shader, sizeof out.Shader);
    out.MinLOD = in.MinLOD;
    out.NumVerts = in.NumVerts;
    out.NumTriangles = in.NumTriangles;
    out.NumBoneRefs = in.NumBoneRefs;
    out.Vertices.resize(in.Vertices.size());
    for (std::size_t v = 0; v < in.Vertices.size(); ++v) {
        const TMDSVertex& a = in.Vertices[v];
        TMDMVertex& b = out.Vertices[v];
        b.Normal = a.Normal;
        b.TexCoords[0] = a.TexCoords[0];
        b.TexCoords[1] = a.TexCoords[1];
        ConvertWeights(a, numbering, b, report);
    }
    out.Triangles = in.Triangles;
    out.CollapseMap = in.CollapseMap;
    out.BoneRefs.clear();
    out.BoneRefs.reserve(in.BoneRefs.size());
    for (std::uint32_t r : in.BoneRefs) {
        const std::int32_t b = numbering.Map(r);
        if (b >= 0) out.BoneRefs.push_back(static_cast<std::uint32_t>(b));
    }
    const auto dropped = static_cast<std::uint32_t>(in.BoneRefs.size() - out.BoneRefs.size());
    out.NumBoneRefs = in.NumBoneRefs - std::min(dropped, in.NumBoneRefs);
    report.DroppedBoneRefs += dropped;
}

// The tag bones each converted tag stands on: those the list names, then the others in bone order.
std::vector<std::size_t> TagBones(const TMDS& model, std::size_t count) {
    std::vector<std::size_t> bones;
    std::vector<bool> named(model.Bones.size(), false);
    for (std::size_t s = 0; s < count && s < model.Tags.size(); ++s) {
        const auto b = static_cast<std::size_t>(model.Tags[s].BoneIndex); // checked by the reader
        bones.push_back(b);
        named[b] = true;
    }
    for (std::size_t b = 0; b < model.Bones.size() && bones.size() < count; ++b)
        if (model.IsTagBone(b) && !named[b]) bones.push_back(b);
    return bones;
}

void ConvertTags(const TMDS& model, const TBoneNumbering& numbering, std::uint32_t count, TMDM& mesh,
                 TMDSConvertResult& report) {
    const std::uint32_t frame = MDSTagReferenceFrame(model.Header.NumFrames);
    const std::vector<std::size_t> bones = TagBones(model, count);
    mesh.Tags.resize(bones.size());
    for (std::size_t s = 0; s < bones.size(); ++s) {
        TMDMTag& tag = mesh.Tags[s];
        if (s < model.Tags.size())
            std::memcpy(tag.Name, model.Tags[s].Name, sizeof tag.Name);
        else
            NameToArray("tag" + std::to_string(s), tag.Name);
        const std::size_t t = bones[s];
        const std::int32_t p = numbering.Parent(t);
        tag.BoneIndex = p;
        if (p < 0) ++report.TagsWithoutBone;
        // The parent and its ancestors, root first; the kept skeleton has no loops, but a bound keeps a
        // contradictory file from running on.
        std::vector<std::uint32_t> chain;
        std::int32_t b = p;
        while (b >= 0 && chain.size() < numbering.Kept().size()) {
            chain.push_back(static_cast<std::uint32_t>(b));
            b = numbering.Parent(numbering.Kept()[static_cast<std::size_t>(b)]);
        }
        tag.BoneRefs.assign(chain.rbegin(), chain.rend());
        tag.NumBoneRefs = static_cast<std::uint32_t>(tag.BoneRefs.size());
        tag.Offset = {0.0f, 0.0f, 0.0f};
        tag.Axis = frame < model.Frames.size() ? MDSTagAxis(model.Frames[frame].Bones[t]) : MDSTagAxis({});
    }
    mesh.Header.NumTags = static_cast<std::uint32_t>(mesh.Tags.size());
}

// "2 weights", "1 weight".
std::string Counted(std::uint32_t n, const char* one, const char* many) {
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

std::string WarningText(const TMDSConvertResult& r) {
    std::vector<std::string> parts;
    if (r.DroppedWeights > 0)
        parts.push_back(Counted(r.DroppedWeights, "weight", "weights") +
                        " left out (the other weights of each vertex scaled to its total)");
    if (r.VerticesWithoutWeights > 0)
        parts.push_back(Counted(r.VerticesWithoutWeights, "vertex", "vertices") + " left without weights");
    if (r.DroppedBoneRefs > 0)
        parts.push_back(Counted(r.DroppedBoneRefs, "bone reference", "bone references") + " left out");
    if (r.TagsWithoutBone > 0) parts.push_back(Counted(r.TagsWithoutBone, "tag", "tags") + " on no bone");
    if (parts.empty()) return {};
    std::string text = "tag bones without a kept ancestor: ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + parts[i];
    return text;
}

} // namespace

void ConvertToMDMMDX(const TMDS& model, TMDM& mesh, TMDX& animation, TMDSConvertResult* result) {
    TMDSConvertResult report;
    mesh.Clear();
    animation.Clear();
    const TBoneNumbering numbering(model);
    ConvertAnimation(model, numbering, animation);

    TMDMHeader& h = mesh.Header;
    h = TMDMHeader{};
    std::memcpy(h.Name, model.Header.Name, sizeof h.Name);
    // The two level-of-detail numbers sit the other way round in an MDM.
    h.LODScale = model.Header.LODBias;
    h.LODBias = model.Header.LODScale;
    mesh.Surfaces.resize(model.Surfaces.size());
    for (std::size_t i = 0; i < model.Surfaces.size(); ++i) {
        ConvertSurface(model.Surfaces[i], numbering, mesh.Surfaces[i], report);
        if (i < mesh.LOD.size()) mesh.LOD[i] = {mesh.Surfaces[i].NumVerts, mesh.Surfaces[i].NumVerts};
    }
    h.NumSurfaces = static_cast<std::uint32_t>(mesh.Surfaces.size());
    const auto tagBones = static_cast<std::uint32_t>(model.Bones.size() - numbering.Kept().size());
    ConvertTags(model, numbering, tagBones, mesh, report);
    report.Warning = WarningText(report);
    if (result) *result = std::move(report);
}

} // namespace tarvel
