// The glTF build of an MD3: one mesh and node per surface with the exported frames as morph targets, one
// animation that shows frame after frame, and the tags as animated nodes.
#include <algorithm>
#include <map>

#include "export/uGltfBuilder.h"
#include "export/uGltfTextures.h"
#include "export/uSkinPose.h"

namespace tarvel::gltf {

namespace {

// What one surface, one tag and one key cost in the size estimate.
constexpr std::uint64_t BytesPerVertex = BytesPerPosition + BytesPerNormal + BytesPerTexCoord;
constexpr std::uint64_t BytesPerMorphVertex = BytesPerPosition + BytesPerNormal; // a vertex in a morph target
constexpr std::uint64_t BytesPerMorphWeight = sizeof(float); // one target's weight at one key
constexpr std::uint64_t BytesPerTagKey = BytesPerTranslationKey + BytesPerRotationKey + BytesPerScaleKey;
constexpr std::uint64_t AccessorsPerSurface = 4;     // positions, normals, texture coordinates, indices
constexpr std::uint64_t AccessorsPerMorphTarget = 2; // position and normal deltas
constexpr std::uint64_t ChannelsPerSurface = 1;      // the morph weights
constexpr std::uint64_t ChannelsPerTag = 3;          // translation, rotation, scale

// The size before anything is made: morph targets grow with frames times vertices, the frame weights with
// the square of the frames; every surface has two accessors per frame, every tag three channels.
std::uint64_t EstimateMD3Bytes(const THeader& h, std::uint32_t keys) {
    const std::uint64_t k = keys;
    const auto tags = static_cast<std::uint64_t>(std::max(0, h.NumTags));
    std::uint64_t bytes =
        k * k * BytesPerMorphWeight + tags * k * BytesPerTagKey + tags * ChannelsPerTag * ChannelCost;
    for (const TSurface& s : h.Surfaces) {
        const auto vertices = static_cast<std::uint64_t>(std::max(0, s.NumVerts));
        const auto triangles = static_cast<std::uint64_t>(std::max(0, s.NumTriangles));
        bytes += vertices * (BytesPerVertex + k * BytesPerMorphVertex) + triangles * BytesPerTriangle +
                 (AccessorsPerSurface + AccessorsPerMorphTarget * k) * AccessorCost +
                 ChannelsPerSurface * ChannelCost;
    }
    return bytes;
}

TVec3 MD3Position(const TMD3Vertex& v) {
    return {v.X / 64.0, v.Y / 64.0, v.Z / 64.0};
}

TVec3 MD3Normal(const TMD3Vertex& v) {
    return ToVec3(DecodeNormal(v.Normal));
}

TNodeTRS MD3TagTRS(const TMD3Tag& tag, double scale) {
    return ToNodeTRS(
        ToVec3(tag.Origin),
        TMat3::FromColumns(ToVec3(tag.Axis.Rows[0]), ToVec3(tag.Axis.Rows[1]), ToVec3(tag.Axis.Rows[2])),
        scale);
}

// The frames the options choose: the range given, or every frame. False with the reason when a range given
// does not fit the model.
bool MD3Range(const TGltfOptions& options, std::uint32_t frameCount, std::uint32_t& start, std::uint32_t& end,
              std::string& error) {
    start = 0;
    end = frameCount - 1;
    if (!options.FramesGiven) return true;
    start = options.Start;
    end = options.End;
    if (start > end || end >= frameCount) {
        error = FramesOutsideText(start, end, "model", frameCount);
        return false;
    }
    return true;
}

// Frames start ... end of a surface as morph targets: each holds the differences of its positions and
// normals from those of frame start.
void AddMorphTargets(TBuilder& b, const TSurface& s, std::uint32_t start, std::uint32_t keys, double scale,
                     const std::vector<TVec3>& basePos, const std::vector<TVec3>& baseNrm,
                     tinygltf::Primitive& prim) {
    const std::size_t verts = basePos.size();
    for (std::uint32_t k = 0; k < keys; ++k) {
        const TMD3Vertex* frame = &s.Vertices[static_cast<std::size_t>(start + k) * verts];
        std::vector<float> dp, dn;
        dp.reserve(verts * 3);
        dn.reserve(verts * 3);
        for (std::size_t i = 0; i < verts; ++i) {
            Push3(dp, scale * ToYUp(MD3Position(frame[i])) - basePos[i]);
            Push3(dn, ToYUp(MD3Normal(frame[i])) - baseNrm[i]);
        }
        std::map<std::string, int> target;
        target["POSITION"] = b.AddFloats(dp, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
        target["NORMAL"] = b.AddFloats(dn, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.targets.push_back(target);
    }
}

// The mesh and node of surface si showing frame start, with frames start ... end as morph targets when there
// is more than one. The node's index, or -1 (nothing added) for a surface without vertices, without the
// frames or without a triangle.
int AddMD3Surface(TBuilder& b, TMaterials& materials, const TSurface& s, std::size_t si, std::uint32_t start,
                  std::uint32_t end, const TGltfOptions& options) {
    const std::uint32_t keys = end - start + 1;
    const double scale = options.Scale;
    const auto verts = static_cast<std::size_t>(std::max(0, s.NumVerts));
    if (verts == 0 || s.Vertices.size() < verts * (static_cast<std::size_t>(end) + 1) ||
        s.TexCoords.size() < verts)
        return -1;
    const std::vector<std::uint32_t> indices = ReversedTriangles(s.Triangles, verts);
    if (indices.empty()) return -1;
    const TMD3Vertex* base = &s.Vertices[static_cast<std::size_t>(start) * verts];
    std::vector<float> positions, normals, uv;
    std::vector<TVec3> basePos(verts), baseNrm(verts);
    for (std::size_t i = 0; i < verts; ++i) {
        basePos[i] = scale * ToYUp(MD3Position(base[i]));
        baseNrm[i] = ToYUp(MD3Normal(base[i]));
        Push3(positions, basePos[i]);
        Push3(normals, baseNrm[i]);
        uv.push_back(FiniteOrZero(s.TexCoords[i].S));
        uv.push_back(FiniteOrZero(1.0f - s.TexCoords[i].T)); // the reader turned t over for drawing
    }
    tinygltf::Primitive prim;
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    prim.attributes["POSITION"] = b.AddFloats(positions, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
    prim.attributes["NORMAL"] = b.AddFloats(normals, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    prim.attributes["TEXCOORD_0"] = b.AddFloats(uv, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
    prim.indices = b.AddIndices(indices, verts);
    const std::string shader = s.Shaders.empty() ? std::string() : ArrayToName(s.Shaders[0].Name);
    TGltfMaterial m = SurfaceMaterial(options, si, shader);
    if (m.Name.empty()) m.Name = ArrayToName(s.Name);
    prim.material = materials.MaterialFor(m);

    tinygltf::Mesh mesh;
    mesh.name = ArrayToName(s.Name);
    if (keys > 1) {
        AddMorphTargets(b, s, start, keys, scale, basePos, baseNrm, prim);
        mesh.weights.assign(keys, 0.0);
        mesh.weights[0] = 1.0;
    }
    mesh.primitives.push_back(prim);
    b.M.meshes.push_back(mesh);
    const int node = b.AddNode(mesh.name);
    b.M.nodes[static_cast<std::size_t>(node)].mesh = static_cast<int>(b.M.meshes.size() - 1);
    return node;
}

// The morph weights of the keys: key k shows target k alone; between keys the weights cross over linearly,
// which is the game's blend of two frames.
int AddFrameWeights(TBuilder& b, std::uint32_t keys) {
    std::vector<float> oneHot(static_cast<std::size_t>(keys) * keys, 0.0f);
    for (std::uint32_t k = 0; k < keys; ++k)
        oneHot[static_cast<std::size_t>(k) * keys + k] = 1.0f;
    return b.AddFloats(oneHot, 1, 0, false);
}

// One node per tag, placed as at frame start, with its translation, rotation and (where it changes) scale
// over the keys when there is more than one.
void AddMD3Tags(TBuilder& b, const THeader& h, std::uint32_t frameCount, std::uint32_t start,
                std::uint32_t keys, double scale, int times, tinygltf::Animation& anim,
                std::vector<int>& roots) {
    const auto tagCount = static_cast<std::size_t>(std::max(0, h.NumTags));
    if (h.Tags.size() < tagCount * frameCount) return;
    for (std::size_t t = 0; t < tagCount; ++t) {
        const int node = b.AddNode(ArrayToName(h.Tags[static_cast<std::size_t>(start) * tagCount + t].Name));
        roots.push_back(node);
        std::vector<float> tr, rot, sc;
        for (std::uint32_t k = 0; k < keys; ++k)
            AppendTRS(tr, rot, sc,
                      MD3TagTRS(h.Tags[static_cast<std::size_t>(start + k) * tagCount + t], scale));
        ContinuousRotations(rot); // leaves the first key as it is
        b.SetNodeTRS(node, MD3TagTRS(h.Tags[static_cast<std::size_t>(start) * tagCount + t], scale));
        if (keys > 1) {
            TBuilder::AddChannel(anim, node, "translation", times, b.AddFloats(tr, 3, 0, false));
            TBuilder::AddChannel(anim, node, "rotation", times, b.AddFloats(rot, 4, 0, false));
            if (!AllEqual(sc, 3))
                TBuilder::AddChannel(anim, node, "scale", times, b.AddFloats(sc, 3, 0, false));
        }
    }
}

} // namespace

bool BuildMD3(const TMD3& model, const TGltfOptions& options, tinygltf::Model& out, TGltfResult& result) {
    const THeader& h = model.Header;
    const std::uint32_t frameCount = static_cast<std::uint32_t>(std::max(0, h.NumFrames));
    if (frameCount == 0 || h.Frames.size() < frameCount) {
        result.Error = "The model has no frames";
        return false;
    }
    std::uint32_t start = 0, end = 0;
    if (!MD3Range(options, frameCount, start, end, result.Error)) return false;
    const std::uint32_t keys = end - start + 1;
    if (EstimateMD3Bytes(h, keys) > MaxGltfBytes) {
        result.Error = TooLargeText;
        return false;
    }

    TBuilder b(out);
    TMaterials materials(b, result);
    std::vector<int> roots;
    tinygltf::Animation anim;
    anim.name = RangeName(start, end);
    const int times = keys > 1 ? b.AddTimes(keys, options.FPS) : -1;
    int weights = -1;
    for (std::size_t si = 0; si < h.Surfaces.size(); ++si) {
        const int node = AddMD3Surface(b, materials, h.Surfaces[si], si, start, end, options);
        if (node < 0) {
            ++result.SkippedSurfaces;
            continue;
        }
        roots.push_back(node);
        if (keys > 1) {
            if (weights < 0) weights = AddFrameWeights(b, keys);
            TBuilder::AddChannel(anim, node, "weights", times, weights);
        }
    }
    AddMD3Tags(b, h, frameCount, start, keys, options.Scale, times, anim, roots);

    if (roots.empty()) {
        result.Error = "The model has no surface or tag to export";
        return false;
    }
    if (!anim.channels.empty()) {
        b.M.animations.push_back(anim);
        result.Animations = 1;
    }
    result.Frames = keys;
    return FinishScene(b, roots, options.Generator, result);
}

} // namespace tarvel::gltf
