#include "support/MDSTestModels.h"

#include <cstring>

#include "support/SkeletalTestModels.h"

using namespace tarvel;

namespace mdstest {

namespace {

template <typename T> void Put(std::vector<std::uint8_t>& out, const T& v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

template <typename T> void PutAll(std::vector<std::uint8_t>& out, const std::vector<T>& v) {
    for (const T& x : v)
        Put(out, x);
}

} // namespace

std::vector<std::uint8_t> MDSBytes(const TMDS& model) {
    TMDSHeader h = model.Header;
    h.NumSurfaces = static_cast<std::uint32_t>(model.Surfaces.size());
    h.NumTags = static_cast<std::uint32_t>(model.Tags.size());
    h.NumBones = static_cast<std::uint32_t>(model.Bones.size());
    h.NumFrames = static_cast<std::uint32_t>(model.Frames.size());

    std::vector<std::uint8_t> surfaces;
    const std::uint32_t surfacesAt = sizeof(TMDSHeader);
    for (TMDSSurface s : model.Surfaces) {
        std::vector<std::uint8_t> verts;
        for (const TMDSVertex& v : s.Vertices) {
            TMDSVertexFields f = v;
            f.NumWeights = static_cast<std::uint32_t>(v.Weights.size());
            Put(verts, f);
            PutAll(verts, v.Weights);
        }
        s.NumVerts = static_cast<std::uint32_t>(s.Vertices.size());
        s.NumTriangles = static_cast<std::uint32_t>(s.Triangles.size());
        s.NumBoneRefs = static_cast<std::uint32_t>(s.BoneRefs.size());
        std::vector<std::uint32_t> collapse = s.CollapseMap;
        collapse.resize(s.Vertices.size());
        s.OfsVerts = sizeof(TMDMSurfaceFields);
        s.OfsTriangles = s.OfsVerts + static_cast<std::uint32_t>(verts.size());
        s.OfsCollapseMap = s.OfsTriangles + 12 * s.NumTriangles;
        s.OfsBoneRefs = s.OfsCollapseMap + 4 * s.NumVerts;
        s.OfsEnd = s.OfsBoneRefs + 4 * s.NumBoneRefs;
        s.OfsHeader = -static_cast<std::int32_t>(surfacesAt + surfaces.size());
        Put(surfaces, static_cast<const TMDMSurfaceFields&>(s));
        surfaces.insert(surfaces.end(), verts.begin(), verts.end());
        PutAll(surfaces, s.Triangles);
        PutAll(surfaces, collapse);
        PutAll(surfaces, s.BoneRefs);
    }
    h.OfsSurfaces = surfacesAt;
    h.OfsTags = surfacesAt + static_cast<std::uint32_t>(surfaces.size());
    h.OfsBones = h.OfsTags + static_cast<std::uint32_t>(sizeof(TMDSTag) * model.Tags.size());
    h.OfsFrames = h.OfsBones + static_cast<std::uint32_t>(sizeof(TMDSBone) * model.Bones.size());
    std::vector<std::uint8_t> frames;
    for (const TMDSFrame& f : model.Frames) {
        Put(frames, static_cast<const TMDXFrameFields&>(f));
        PutAll(frames, f.Bones);
    }
    h.OfsEnd = h.OfsFrames + static_cast<std::uint32_t>(frames.size());

    std::vector<std::uint8_t> out;
    Put(out, h);
    out.insert(out.end(), surfaces.begin(), surfaces.end());
    PutAll(out, model.Tags);
    PutAll(out, model.Bones);
    out.insert(out.end(), frames.begin(), frames.end());
    return out;
}

TMDS MakeMDS(std::uint32_t frames) {
    const TMDX skeleton = skeltest::MakeSkeleton(frames);
    const TMDM mesh = skeltest::MakeMesh();
    TMDS m;
    NameToArray("skeleton.mds", m.Header.Name);
    m.Header.LODScale = 0.5f;
    m.Header.LODBias = 2.0f;
    m.Header.TorsoParent = 1;

    const auto tagBone = [](const char* name, std::int32_t parent) {
        TMDSBone b;
        NameToArray(name, b.Name);
        b.Parent = parent;
        b.ParentDist = 1.0f;
        b.Flags = 1;
        return b;
    };
    const auto kept = [&](std::size_t b) {
        TMDSBone bone = skeleton.Bones[b];
        if (bone.Parent >= 0) bone.Parent = MakeMDSKept[static_cast<std::size_t>(bone.Parent)];
        return bone;
    };
    m.Bones = {kept(0), kept(1), tagBone("tag_head", 3), kept(2), kept(3), tagBone("tag_arm", 4)};

    for (const TMDXFrame& in : skeleton.Frames) {
        TMDSFrame f;
        static_cast<TMDXFrameFields&>(f) = in;
        f.Bones.resize(m.Bones.size());
        for (std::size_t b = 0; b < MakeMDSKept.size(); ++b)
            f.Bones[static_cast<std::size_t>(MakeMDSKept[b])] = in.Bones[b];
        const auto n = static_cast<int>(m.Frames.size());
        for (std::size_t b : {std::size_t{2}, std::size_t{5}})
            for (int k = 0; k < 3; ++k)
                f.Bones[b].Angles[k] = static_cast<std::int16_t>(100 * n + 10 * k + 1);
        m.Frames.push_back(f);
    }

    for (const TMDMSurface& in : mesh.Surfaces) {
        TMDSSurface s;
        static_cast<TMDMSurfaceFields&>(s) = in;
        s.Ident = 9;
        for (const TMDMVertex& v : in.Vertices) {
            TMDSVertex o;
            o.Normal = v.Normal;
            o.TexCoords[0] = v.TexCoords[0];
            o.TexCoords[1] = v.TexCoords[1];
            o.NumWeights = v.NumWeights;
            o.Weights = v.Weights;
            for (TMDMWeight& w : o.Weights)
                w.BoneIndex = MakeMDSKept[static_cast<std::size_t>(w.BoneIndex)];
            s.Vertices.push_back(o);
        }
        s.Triangles = in.Triangles;
        s.CollapseMap = in.CollapseMap;
        for (std::uint32_t b : in.BoneRefs)
            s.BoneRefs.push_back(static_cast<std::uint32_t>(MakeMDSKept[b]));
        m.Surfaces.push_back(s);
    }

    const auto tag = [](const char* name, std::int32_t bone) {
        TMDSTag t;
        NameToArray(name, t.Name);
        t.TorsoWeight = 0.5f;
        t.BoneIndex = bone;
        return t;
    };
    m.Tags = {tag("tag_head", 2), tag("tag_arm", 5)};
    m.Header.NumSurfaces = static_cast<std::uint32_t>(m.Surfaces.size());
    m.Header.NumTags = static_cast<std::uint32_t>(m.Tags.size());
    m.Header.NumBones = static_cast<std::uint32_t>(m.Bones.size());
    m.Header.NumFrames = static_cast<std::uint32_t>(m.Frames.size());
    return m;
}

} // namespace mdstest
