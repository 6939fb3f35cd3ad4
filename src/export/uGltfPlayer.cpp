// The glTF build of a player model (MDM posed by MDX): the MDX bones as joints with a solved rest pose, a
// skinned mesh per surface fitted to the posing, the MDM tags as nodes under their bones and one animation
// per clip.
#include <algorithm>
#include <cmath>

#include "export/uGltfBuilder.h"
#include "export/uGltfSkinFit.h"
#include "export/uGltfTextures.h"
#include "export/uSkinPose.h"

namespace tarvel::gltf {

namespace {

struct TClip {
    std::string Name;
    std::uint32_t First = 0;
    std::uint32_t Count = 0;
    double FPS = 20.0;
};

std::vector<TClip> PlayerClips(const TGltfOptions& options, std::uint32_t frameCount, std::string& error) {
    std::vector<TClip> clips;
    if (options.FramesGiven) {
        if (options.Start > options.End || options.End >= frameCount) {
            error = FramesOutsideText(options.Start, options.End, "animation", frameCount);
            return {};
        }
        clips.push_back({RangeName(options.Start, options.End), options.Start,
                         options.End - options.Start + 1, options.FPS});
        return clips;
    }
    for (const TANINCFrame& a : options.Animations) {
        if (a.FirstFrame < 0 || a.NumFrames <= 0 || static_cast<std::uint32_t>(a.FirstFrame) >= frameCount)
            continue;
        const auto first = static_cast<std::uint32_t>(a.FirstFrame);
        const std::uint32_t count =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(a.NumFrames), frameCount - first);
        clips.push_back({a.Name, first, count, a.FPS > 0 ? static_cast<double>(a.FPS) : options.FPS});
    }
    if (clips.empty()) clips.push_back({RangeName(0, frameCount - 1), 0, frameCount, options.FPS});
    return clips;
}

// A bone's parent in the node tree: only a parent listed before it, so that the tree cannot loop.
int TreeParent(const TMDX& animation, std::size_t bone) {
    const std::int32_t p = animation.Bones[bone].Parent;
    return p >= 0 && static_cast<std::size_t>(p) < bone ? p : -1;
}

// Joint node values of one frame: each bone's placement relative to its tree parent, in glTF's axes and
// scale.
std::vector<TNodeTRS> JointTRS(const TMDX& animation, const std::vector<TRigid>& placements, double scale) {
    std::vector<TNodeTRS> out(placements.size());
    for (std::size_t b = 0; b < placements.size(); ++b) {
        const int parent = TreeParent(animation, b);
        const TRigid local = parent < 0
                                 ? placements[b]
                                 : placements[static_cast<std::size_t>(parent)].Inverse() * placements[b];
        out[b] = ToNodeTRS(local.T, local.R, scale);
        // A bone only turns and moves: no scale, not even the rounding of its rotation's columns.
        std::fill(std::begin(out[b].S), std::end(out[b].S), 1.0f);
    }
    return out;
}

// The global transforms a viewer computes from the stored joint values.
std::vector<TRigid> JointGlobals(const TMDX& animation, const std::vector<TNodeTRS>& trs) {
    std::vector<TRigid> globals(trs.size());
    for (std::size_t b = 0; b < trs.size(); ++b) {
        const int parent = TreeParent(animation, b);
        const TRigid local = NodeMatrix(trs[b]);
        globals[b] = parent < 0 ? local : globals[static_cast<std::size_t>(parent)] * local;
    }
    return globals;
}

// A rigid placement in glTF's axes and scale.
TRigid PlacementToYUp(const TRigid& r, double scale) {
    return {RotationToYUp(r.R), scale * ToYUp(r.T)};
}

// Column-major 4 x 4 of a rigid placement, and the placement those floats hold. The placement is read back
// from out, the floats as written: GCC 12 at -O2 may vectorise the conversions and hand the unrounded
// doubles on when they are read from m.
void StoreMatrix(const TRigid& r, std::vector<float>& out, TRigid& stored) {
    float m[16] = {};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t row = 0; row < 3; ++row)
            m[c * 4 + row] = static_cast<float>(r.R.M[row][c]);
    m[12] = static_cast<float>(r.T.X);
    m[13] = static_cast<float>(r.T.Y);
    m[14] = static_cast<float>(r.T.Z);
    m[15] = 1.0f;
    out.insert(out.end(), m, m + 16);
    const float* written = out.data() + (out.size() - 16);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t row = 0; row < 3; ++row)
            stored.R.M[row][c] = static_cast<double>(written[c * 4 + row]);
    stored.T = {written[12], written[13], written[14]};
}

// What one item costs in the size estimate: per frame and bone the placement, skinning matrix and node
// values; per key and bone the animation values; per vertex its attributes and equations, for a vertex of
// more than four weights its posed positions over the frames its bone choice looks at; per accessor and
// channel their records.
// A bone at one frame: its placement and skinning matrix (rigid placements in double, 96 bytes each) and its
// node values (40), rounded up.
constexpr std::uint64_t BytesPerFrameBone = 240;
constexpr std::uint64_t BytesPerJointKey = BytesPerTranslationKey + BytesPerRotationKey;
constexpr std::uint64_t BytesPerJoints = 4 * sizeof(std::uint16_t); // a vertex's four joint indices
constexpr std::uint64_t BytesPerWeights = 4 * sizeof(float);        // its four weights
constexpr std::uint64_t BytesPerBindFit = 12 * sizeof(double);  // its bind position's equations (TBindFit)
constexpr std::uint64_t BytesPerRestPoint = 3 * sizeof(double); // its rest position, or its rest normal
constexpr std::uint64_t BytesPerSkinnedVertex = BytesPerPosition + BytesPerNormal + BytesPerTexCoord +
                                                BytesPerJoints + BytesPerWeights + BytesPerBindFit +
                                                2 * BytesPerRestPoint;
constexpr std::uint64_t BytesPerInverseBind = 16 * sizeof(float); // a joint's 4 x 4 matrix
constexpr std::uint64_t BytesPerTag = 256;                        // a tag's node
constexpr std::uint64_t BytesPerWideTarget = 3 * sizeof(double);  // a posed position a bone choice fits
constexpr std::uint64_t AccessorsPerClip = 1;                     // its key times
constexpr std::uint64_t AccessorsPerJointTrack = 2;     // a joint's translations and rotations in one clip
constexpr std::uint64_t AccessorsPerSkinnedSurface = 6; // positions, normals, texture coordinates, joints,
                                                        // weights, indices
constexpr std::uint64_t SkinAccessors = 1;              // the inverse bind matrices
constexpr std::uint64_t ChannelsPerJointTrack = 2;      // translation and rotation

// What the work holds before anything is made, and the records of the document, in bytes.
std::uint64_t EstimatePlayerBytes(const TMDM& mesh, std::size_t boneCount, const std::vector<TClip>& clips,
                                  std::size_t usedFrames) {
    std::uint64_t keys = 0;
    for (const TClip& c : clips)
        keys += c.Count;
    std::uint64_t vertices = 0, triangles = 0, wideVertices = 0;
    for (const TMDMSurface& s : mesh.Surfaces) {
        vertices += s.Vertices.size();
        triangles += s.Triangles.size();
        for (const TMDMVertex& v : s.Vertices)
            wideVertices += v.Weights.size() > 4 ? 1u : 0u;
    }
    const std::uint64_t bones = boneCount;
    const std::uint64_t accessors = clips.size() * (AccessorsPerClip + AccessorsPerJointTrack * bones) +
                                    mesh.Surfaces.size() * AccessorsPerSkinnedSurface + SkinAccessors;
    const std::uint64_t channels = clips.size() * bones * ChannelsPerJointTrack;
    const std::uint64_t searched = std::min<std::uint64_t>(usedFrames, WideSearchFrames);
    return usedFrames * bones * BytesPerFrameBone + keys * bones * BytesPerJointKey +
           vertices * BytesPerSkinnedVertex + triangles * BytesPerTriangle + bones * BytesPerInverseBind +
           mesh.Tags.size() * BytesPerTag + wideVertices * searched * BytesPerWideTarget +
           accessors * AccessorCost + channels * ChannelCost;
}

// Every frame the clips use, once, in rising order.
std::vector<std::uint32_t> UsedFrames(const std::vector<TClip>& clips, std::uint32_t frameCount) {
    std::vector<bool> inClip(frameCount, false);
    for (const TClip& c : clips)
        for (std::uint32_t k = 0; k < c.Count; ++k)
            inClip[c.First + k] = true;
    std::vector<std::uint32_t> used;
    for (std::uint32_t f = 0; f < frameCount; ++f)
        if (inClip[f]) used.push_back(f);
    return used;
}

// The bone placements of every used frame (none for the other frames).
std::vector<std::vector<TRigid>> FramePlacements(const TMDM& mesh, const TMDX& animation,
                                                 const std::vector<std::uint32_t>& usedFrames,
                                                 std::uint32_t frameCount) {
    std::vector<std::vector<TRigid>> placements(frameCount);
    for (std::uint32_t f : usedFrames)
        placements[f] = BonePlacements(mesh, animation, f);
    return placements;
}

struct TJointNodes {
    std::string Name; // of the skeleton node and the skin
    int Skeleton = -1;
    std::vector<int> Nodes; // one per bone
};

// The skeleton: one node holding the root bones, then one node per bone, placed as in the rest pose.
TJointNodes AddSkeleton(TBuilder& b, const TMDX& animation, const TRestPose& rest, double scale) {
    const std::size_t boneCount = animation.Bones.size();
    TJointNodes joints;
    joints.Name = ArrayToName(animation.Header.Name);
    if (joints.Name.empty()) joints.Name = "skeleton";
    joints.Skeleton = b.AddNode(joints.Name);
    const std::vector<TNodeTRS> restTRS = JointTRS(animation, rest.Bones, scale);
    joints.Nodes.resize(boneCount);
    for (std::size_t i = 0; i < boneCount; ++i) {
        joints.Nodes[i] = b.AddNode(ArrayToName(animation.Bones[i].Name));
        b.SetNodeTRS(joints.Nodes[i], restTRS[i]);
        const int parent = TreeParent(animation, i);
        const int parentNode = parent < 0 ? joints.Skeleton : joints.Nodes[static_cast<std::size_t>(parent)];
        b.M.nodes[static_cast<std::size_t>(parentNode)].children.push_back(joints.Nodes[i]);
    }
    return joints;
}

// Tags: fixed under their bones (or under the skeleton node when their bone is missing).
void AddTagNodes(TBuilder& b, const TMDM& mesh, const TJointNodes& joints, double scale) {
    for (const TMDMTag& tag : mesh.Tags) {
        const int node = b.AddNode(ArrayToName(tag.Name));
        const TMat3 axis =
            TMat3::FromColumns(TagAxisInBone(tag.Axis.Rows[0]), TagAxisInBone(tag.Axis.Rows[1]),
                               TagAxisInBone(tag.Axis.Rows[2]));
        b.SetNodeTRS(node, ToNodeTRS(ToVec3(tag.Offset), axis, scale));
        const auto bone = static_cast<std::uint32_t>(tag.BoneIndex);
        const int parentNode = bone < joints.Nodes.size() ? joints.Nodes[bone] : joints.Skeleton;
        b.M.nodes[static_cast<std::size_t>(parentNode)].children.push_back(node);
    }
}

// The skin: inverse bind matrices of the rest pose. Returns the placements the stored floats hold.
std::vector<TRigid> AddSkin(TBuilder& b, const TJointNodes& joints, const TRestPose& rest, double scale) {
    const std::size_t boneCount = joints.Nodes.size();
    tinygltf::Skin skin;
    skin.name = joints.Name;
    skin.skeleton = joints.Skeleton;
    skin.joints = joints.Nodes;
    std::vector<float> inverseBind;
    inverseBind.reserve(boneCount * 16);
    std::vector<TRigid> inverseBindStored(boneCount);
    for (std::size_t i = 0; i < boneCount; ++i)
        StoreMatrix(PlacementToYUp(rest.Bones[i], scale).Inverse(), inverseBind, inverseBindStored[i]);
    skin.inverseBindMatrices = b.AddFloats(inverseBind, 16, 0, false);
    b.M.skins.push_back(skin);
    return inverseBindStored;
}

// Joint values of every frame the clips use, and the skinning matrices a viewer makes of them (both indexed
// by frame; empty for the frames no clip uses).
struct TFrameJoints {
    std::vector<std::vector<TNodeTRS>> TRS;
    std::vector<std::vector<TRigid>> SkinMatrices;
};

TFrameJoints SampleJoints(const TMDX& animation, const std::vector<std::uint32_t>& usedFrames,
                          std::uint32_t frameCount, const std::vector<std::vector<TRigid>>& placements,
                          const std::vector<TRigid>& inverseBind, double scale) {
    const std::size_t boneCount = animation.Bones.size();
    TFrameJoints frames;
    frames.TRS.resize(frameCount);
    frames.SkinMatrices.resize(frameCount);
    for (std::uint32_t f : usedFrames) {
        frames.TRS[f] = JointTRS(animation, placements[f], scale);
        const std::vector<TRigid> globals = JointGlobals(animation, frames.TRS[f]);
        frames.SkinMatrices[f].resize(boneCount);
        for (std::size_t i = 0; i < boneCount; ++i)
            frames.SkinMatrices[f][i] = globals[i] * inverseBind[i];
    }
    return frames;
}

// The surfaces that have vertices and triangles, with their joints, weights and rest positions as bind
// positions; the others are counted as skipped. Vertices of more than four bones go to wide.
std::vector<TSkinnedSurface> SkinnedSurfaces(const TMDM& mesh, std::size_t boneCount, const TRestPose& rest,
                                             double scale, std::vector<TWideVertex>& wide,
                                             TGltfResult& result) {
    std::vector<TSkinnedSurface> skinned;
    for (std::size_t si = 0; si < mesh.Surfaces.size(); ++si) {
        const TMDMSurface& s = mesh.Surfaces[si];
        TSkinnedSurface ss;
        ss.Surface = si;
        ss.Indices = ReversedTriangles(s.Triangles, s.Vertices.size());
        if (s.Vertices.empty() || ss.Indices.empty()) {
            ++result.SkippedSurfaces;
            continue;
        }
        for (std::size_t i = 0; i < s.Vertices.size(); ++i) {
            AddVertexWeights(s.Vertices[i], boneCount, skinned.size(), i, ss, wide);
            Push3(ss.Positions, scale * ToYUp(rest.Positions[si][i]));
        }
        skinned.push_back(std::move(ss));
    }
    return skinned;
}

// One skinned mesh and node per skinned surface.
void AddSkinnedMeshes(TBuilder& b, TMaterials& materials, const TMDM& mesh,
                      const std::vector<TSkinnedSurface>& skinned, const TRestPose& rest,
                      const TGltfOptions& options, std::size_t boneCount, std::vector<int>& roots) {
    for (const TSkinnedSurface& ss : skinned) {
        const TMDMSurface& s = mesh.Surfaces[ss.Surface];
        std::vector<float> normals, uv;
        for (std::size_t i = 0; i < s.Vertices.size(); ++i) {
            Push3(normals, ToYUp(rest.Normals[ss.Surface][i]));
            uv.push_back(FiniteOrZero(s.Vertices[i].TexCoords[0]));
            uv.push_back(FiniteOrZero(s.Vertices[i].TexCoords[1]));
        }
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.attributes["POSITION"] = b.AddFloats(ss.Positions, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
        prim.attributes["NORMAL"] = b.AddFloats(normals, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.attributes["TEXCOORD_0"] = b.AddFloats(uv, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.attributes["JOINTS_0"] = b.AddJoints(ss.Joints, boneCount <= 256);
        prim.attributes["WEIGHTS_0"] = b.AddFloats(ss.Weights, 4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.indices = b.AddIndices(ss.Indices, s.Vertices.size());
        TGltfMaterial m = SurfaceMaterial(options, ss.Surface, ArrayToName(s.Shader));
        if (m.Name.empty()) m.Name = ArrayToName(s.Name);
        prim.material = materials.MaterialFor(m);
        tinygltf::Mesh gm;
        gm.name = ArrayToName(s.Name);
        gm.primitives.push_back(prim);
        b.M.meshes.push_back(gm);
        const int node = b.AddNode(gm.name);
        b.M.nodes[static_cast<std::size_t>(node)].mesh = static_cast<int>(b.M.meshes.size() - 1);
        b.M.nodes[static_cast<std::size_t>(node)].skin = 0;
        roots.push_back(node);
    }
}

// One animation per clip: every joint's translation and rotation at every key.
void AddClipAnimations(TBuilder& b, const std::vector<TClip>& clips,
                       const std::vector<std::vector<TNodeTRS>>& frameTRS,
                       const std::vector<int>& jointNodes) {
    for (const TClip& c : clips) {
        tinygltf::Animation anim;
        anim.name = c.Name;
        const int times = b.AddTimes(c.Count, c.FPS);
        for (std::size_t i = 0; i < jointNodes.size(); ++i) {
            std::vector<float> tr, rot, sc;
            for (std::uint32_t k = 0; k < c.Count; ++k)
                AppendTRS(tr, rot, sc, frameTRS[c.First + k][i]);
            ContinuousRotations(rot);
            TBuilder::AddChannel(anim, jointNodes[i], "translation", times, b.AddFloats(tr, 3, 0, false));
            TBuilder::AddChannel(anim, jointNodes[i], "rotation", times, b.AddFloats(rot, 4, 0, false));
        }
        b.M.animations.push_back(anim);
    }
}

} // namespace

bool BuildPlayer(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options, tinygltf::Model& out,
                 TGltfResult& result) {
    const std::size_t boneCount = animation.Bones.size();
    const auto frameCount = static_cast<std::uint32_t>(
        std::min<std::size_t>(animation.Frames.size(), animation.Header.NumFrames));
    if (boneCount == 0 || frameCount == 0) {
        result.Error = "The animation has no bones or no frames";
        return false;
    }
    if (boneCount > 65535) {
        result.Error = "The skeleton has more bones than glTF joints can name";
        return false;
    }
    const std::vector<TClip> clips = PlayerClips(options, frameCount, result.Error);
    if (clips.empty()) return false;
    const std::vector<std::uint32_t> usedFrames = UsedFrames(clips, frameCount);
    if (EstimatePlayerBytes(mesh, boneCount, clips, usedFrames.size()) > MaxGltfBytes) {
        result.Error = TooLargeText;
        return false;
    }
    const double scale = options.Scale;

    // The bind pose: the bone placements under which the weights' offsets agree best, from the first clip's
    // first frame.
    const std::vector<std::vector<TRigid>> placements =
        FramePlacements(mesh, animation, usedFrames, frameCount);
    const TRestPose rest = SolveRestPose(mesh, placements[clips.front().First]);
    result.RestDisagreement = rest.Disagreement;

    TBuilder b(out);
    TMaterials materials(b, result);
    const TJointNodes joints = AddSkeleton(b, animation, rest, scale);
    std::vector<int> roots = {joints.Skeleton};
    AddTagNodes(b, mesh, joints, scale);
    const std::vector<TRigid> inverseBind = AddSkin(b, joints, rest, scale);
    const TFrameJoints frames =
        SampleJoints(animation, usedFrames, frameCount, placements, inverseBind, scale);

    // The skin fitted to the posing.
    std::vector<TWideVertex> wide;
    std::vector<TSkinnedSurface> skinned = SkinnedSurfaces(mesh, boneCount, rest, scale, wide, result);
    TPose pose; // kept from one posing to the next
    ChooseFourBones(mesh, animation, usedFrames, frames.SkinMatrices, scale, skinned, wide, pose);
    FitBindPositions(mesh, animation, usedFrames, frames.SkinMatrices, scale, skinned, pose);

    AddSkinnedMeshes(b, materials, mesh, skinned, rest, options, boneCount, roots);
    AddClipAnimations(b, clips, frames.TRS, joints.Nodes);
    result.Animations = static_cast<std::uint32_t>(clips.size());
    result.Frames = static_cast<std::uint32_t>(usedFrames.size());

    const double worst =
        LargestSkinDistance(mesh, animation, usedFrames, frames.SkinMatrices, scale, skinned, pose);
    result.MaxSkinDistance = worst / scale;
    if (!std::isfinite(worst)) b.NonFinite = true;

    return FinishScene(b, roots, options.Generator, result);
}

} // namespace tarvel::gltf
