// Export to glTF 2.0: files the Khronos validator accepts, read back with tinygltf and checked against the
// model: axes, winding, texture coordinates, frames as morph targets and tag keys, and for player models the
// skin evaluated here from the file alone (joint tree, animation keys, bind matrices, weights) against the
// posing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <tiny_gltf.h>

#include "export/uGltfExport.h"
#include "export/uGltfMaterials.h"
#include "export/uRigid.h"
#include "export/uSkinPose.h"
#include "io/TextEncoding.h"
#include "models/uMD3.h"
#include "models/uMDS.h"
#include "models/uPose.h"
#include "resources/uModelSurfaces.h"
#include "resources/uQ3Shaders.h"
#include "support/GltfValidator.h"
#include "support/MD3TestModels.h"
#include "support/SkeletalTestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace fs = std::filesystem;

namespace {

// ---- Reading the file back ------------------------------------------------------------------------------

tinygltf::Model ReadGltf(const std::string& file) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    const bool ok = file.size() > 4 && file.substr(file.size() - 4) == ".glb"
                        ? loader.LoadBinaryFromFile(&model, &err, &warn, file)
                        : loader.LoadASCIIFromFile(&model, &err, &warn, file);
    EXPECT_TRUE(ok) << err;
    return model;
}

template <typename T> std::vector<T> Read(const tinygltf::Model& m, int accessor) {
    const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(accessor));
    const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
    const std::vector<unsigned char>& data = m.buffers.at(static_cast<std::size_t>(v.buffer)).data;
    const std::size_t n = a.count * static_cast<std::size_t>(
                                        tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type)));
    std::vector<T> out(n);
    std::memcpy(out.data(), data.data() + v.byteOffset + a.byteOffset, n * sizeof(T));
    return out;
}

std::vector<std::uint32_t> ReadIndices(const tinygltf::Model& m, int accessor) {
    const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(accessor));
    std::vector<std::uint32_t> out;
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
        for (std::uint16_t i : Read<std::uint16_t>(m, accessor))
            out.push_back(i);
    } else if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
        for (std::uint8_t i : Read<std::uint8_t>(m, accessor))
            out.push_back(i);
    } else {
        out = Read<std::uint32_t>(m, accessor);
    }
    return out;
}

int NodeNamed(const tinygltf::Model& m, const std::string& name) {
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        if (m.nodes[i].name == name) return static_cast<int>(i);
    return -1;
}

// The output values of a node's channel at key k.
std::vector<float> Key(const tinygltf::Model& m, const tinygltf::Animation& anim, int node,
                       const std::string& path, std::size_t k) {
    for (const tinygltf::AnimationChannel& c : anim.channels) {
        if (c.target_node != node || c.target_path != path) continue;
        const std::vector<float> out =
            Read<float>(m, anim.samplers.at(static_cast<std::size_t>(c.sampler)).output);
        const std::size_t n = path == "rotation" ? 4 : 3;
        return {out.begin() + static_cast<std::ptrdiff_t>(k * n),
                out.begin() + static_cast<std::ptrdiff_t>(k * n + n)};
    }
    return {};
}

TVec3 YUp(const TVector& v) {
    return {v.X, v.Z, -static_cast<double>(v.Y)};
}

// Local matrix of a node from translation, rotation and scale values.
struct TAffine {
    TMat3 L = TMat3::Identity();
    TVec3 T;
    TVec3 Apply(const TVec3& x) const { return L * x + T; }
};
TAffine operator*(const TAffine& a, const TAffine& b) {
    return {a.L * b.L, a.L * b.T + a.T};
}

TAffine Affine(const std::vector<double>& t, const std::vector<double>& r, const std::vector<double>& s) {
    TAffine out;
    TMat3 rot = TMat3::Identity();
    if (r.size() == 4) rot = QuatToMatrix({r[0], r[1], r[2], r[3]});
    TVec3 scale{1, 1, 1};
    if (s.size() == 3) scale = {s[0], s[1], s[2]};
    out.L = rot * TMat3::FromColumns({scale.X, 0, 0}, {0, scale.Y, 0}, {0, 0, scale.Z});
    if (t.size() == 3) out.T = {t[0], t[1], t[2]};
    return out;
}

std::vector<double> D(const std::vector<float>& f) {
    return {f.begin(), f.end()};
}

void ExpectValid(const std::string& file) {
    const TGltfValidation v = ValidateGltf(file);
    ASSERT_TRUE(v.Ran) << v.Output;
    EXPECT_TRUE(v.Valid) << v.Output;
    EXPECT_EQ(v.Errors, 0) << v.Output;
    EXPECT_EQ(v.Warnings, 0) << v.Output;
}

// ---- Skin evaluation from the file alone ----------------------------------------------------------------

// The skinned positions of every vertex of every skinned mesh node at key k of an animation, in game axes and
// units (the file's y-up turned back and divided by the scale), in node order; the game's space is the
// posing's turned half round x (GameSpace).
std::vector<std::vector<TVec3>> SkinnedAt(const tinygltf::Model& m, const tinygltf::Animation& anim,
                                          std::size_t k, double scale) {
    // Parents.
    std::vector<int> parent(m.nodes.size(), -1);
    for (std::size_t i = 0; i < m.nodes.size(); ++i)
        for (int c : m.nodes[i].children)
            parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
    // Node locals: animated translation and rotation at key k, else the node's own values.
    std::vector<TAffine> local(m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        const tinygltf::Node& n = m.nodes[i];
        std::vector<double> t = n.translation, r = n.rotation;
        const std::vector<float> kt = Key(m, anim, static_cast<int>(i), "translation", k);
        const std::vector<float> kr = Key(m, anim, static_cast<int>(i), "rotation", k);
        if (!kt.empty()) t = D(kt);
        if (!kr.empty()) r = D(kr);
        local[i] = Affine(t, r, n.scale);
    }
    std::vector<TAffine> global(m.nodes.size());
    std::vector<bool> done(m.nodes.size(), false);
    const std::function<const TAffine&(std::size_t)> globalOf = [&](std::size_t i) -> const TAffine& {
        if (!done[i]) {
            global[i] = parent[i] < 0 ? local[i] : globalOf(static_cast<std::size_t>(parent[i])) * local[i];
            done[i] = true;
        }
        return global[i];
    };
    const tinygltf::Skin& skin = m.skins.at(0);
    const std::vector<float> ibm = Read<float>(m, skin.inverseBindMatrices);
    std::vector<TAffine> joint(skin.joints.size());
    for (std::size_t j = 0; j < skin.joints.size(); ++j) {
        TAffine inv;
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t r = 0; r < 3; ++r)
                inv.L.M[r][c] = ibm[16 * j + 4 * c + r];
        inv.T = {ibm[16 * j + 12], ibm[16 * j + 13], ibm[16 * j + 14]};
        joint[j] = globalOf(static_cast<std::size_t>(skin.joints[j])) * inv;
    }
    std::vector<std::vector<TVec3>> out;
    for (const tinygltf::Node& n : m.nodes) {
        if (n.mesh < 0 || n.skin != 0) continue;
        const tinygltf::Primitive& p = m.meshes.at(static_cast<std::size_t>(n.mesh)).primitives.at(0);
        const std::vector<float> pos = Read<float>(m, p.attributes.at("POSITION"));
        const std::vector<std::uint32_t> joints = ReadIndices(m, p.attributes.at("JOINTS_0"));
        const std::vector<float> weights = Read<float>(m, p.attributes.at("WEIGHTS_0"));
        std::vector<TVec3> surface;
        for (std::size_t v = 0; v < pos.size() / 3; ++v) {
            TVec3 x{pos[3 * v], pos[3 * v + 1], pos[3 * v + 2]}, sum;
            for (std::size_t w = 0; w < 4; ++w)
                sum = sum + static_cast<double>(weights[4 * v + w]) * joint.at(joints[4 * v + w]).Apply(x);
            // y-up back to z-up: (x, y, z) -> (x, -z, y).
            surface.push_back((1.0 / scale) * TVec3{sum.X, -sum.Z, sum.Y});
        }
        out.push_back(surface);
    }
    return out;
}

// Exports a player model with its animations, validates it and compares the skin of every key of every
// animation with the posing; returns the largest distance found.
double CheckPlayerExport(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options,
                         const std::string& file, TGltfResult& result) {
    EXPECT_TRUE(ExportPlayerToGltf(mesh, animation, options, file, result)) << result.Error;
    ExpectValid(file);
    const tinygltf::Model m = ReadGltf(file);
    TPose posed;
    double worst = 0.0;
    for (const tinygltf::Animation& anim : m.animations) {
        const std::size_t keys = m.accessors.at(static_cast<std::size_t>(anim.samplers.at(0).input)).count;
        // The first key's frame: the entry of that name (names are unique in the tests), or the range start.
        std::uint32_t first = 0;
        for (const TANINCFrame& a : options.Animations)
            if (a.Name == anim.name) first = static_cast<std::uint32_t>(a.FirstFrame);
        if (options.FramesGiven) first = options.Start;
        for (std::size_t k = 0; k < keys; ++k) {
            const std::vector<std::vector<TVec3>> skinned = SkinnedAt(m, anim, k, options.Scale);
            std::size_t node = 0;
            for (std::size_t s = 0; s < mesh.Surfaces.size(); ++s) {
                if (mesh.Surfaces[s].Vertices.empty() || mesh.Surfaces[s].Triangles.empty()) continue;
                PoseFrame(mesh, animation, first + static_cast<std::uint32_t>(k), static_cast<int>(s), posed);
                for (std::size_t v = 0; v < posed.PosedVertices.size(); ++v)
                    worst =
                        std::max(worst, Length(skinned.at(node).at(v) - GameSpace(posed.PosedVertices[v])));
                ++node;
            }
        }
    }
    return worst;
}

// A player model whose weights agree exactly under a bind pose unlike any frame: vertex positions placed by
// frame 2's bones and offsets worked back from them. Six more vertices shared by bones 0 and 1 fix how those
// two sit to each other; with contradict, one more such vertex has an offset 2 units off.
void MakeConsistentPlayer(TMDM& mesh, TMDX& animation, bool contradict = false) {
    animation = skeltest::MakeSkeleton(4);
    mesh = skeltest::MakeMesh();
    const std::vector<TRigid> bind = BonePlacements(mesh, animation, 2);
    TMDMSurface& s = mesh.Surfaces[0];
    for (int i = 0; i < (contradict ? 7 : 6); ++i) {
        TMDMVertex v;
        v.Normal = {0, 0, 1};
        v.Weights = {{0, 0.5f, {}}, {1, 0.5f, {}}};
        v.NumWeights = 2;
        s.Vertices.push_back(v);
    }
    s.NumVerts = static_cast<std::uint32_t>(s.Vertices.size());
    for (std::size_t v = 0; v < s.Vertices.size(); ++v) {
        const TVec3 x{double(v) * 2.0 - 3.0, 1.5 * double(v), 4.0 - double(v)};
        for (TMDMWeight& w : s.Vertices[v].Weights) {
            const TVec3 local = bind[static_cast<std::size_t>(w.BoneIndex)].Inverse().Apply(x);
            w.Offset = {static_cast<float>(local.X), static_cast<float>(-local.Y),
                        static_cast<float>(-local.Z)};
        }
    }
    if (contradict) s.Vertices.back().Weights[1].Offset.X += 2.0f;
}

std::string NonFinite() {
    return "The model holds values that are not finite numbers (NaN or infinity)";
}

class GltfExport : public ::testing::Test {
  protected:
    TempDir Tmp;
    std::string Out(const std::string& name) const { return Tmp.Path() + "/" + name; }
};

} // namespace

// ---- Geometry helpers ------------------------------------------------------------------------------------

TEST(GltfRigid, FitRecoversARigidMotionAndMirroredAxesSplitIntoRotationAndScale) {
    const TQuat q{0.2, -0.4, 0.1, std::sqrt(1.0 - 0.04 - 0.16 - 0.01)};
    const TRigid motion{QuatToMatrix(q), {3, -2, 7}};
    TRigidFit fit;
    const TVec3 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}};
    for (const TVec3& p : points)
        fit.Add(p, motion.Apply(p), 1.0 + p.X);
    TRigid found;
    ASSERT_TRUE(fit.Solve(found));
    for (const TVec3& p : points)
        EXPECT_LT(Length(found.Apply(p) - motion.Apply(p)), 1e-9);
    EXPECT_FALSE(TRigidFit{}.Solve(found));

    // A mirrored, stretched axis set: rotation times a scale whose last entry is negative.
    const TMat3 r = QuatToMatrix(q);
    const TMat3 l = TMat3::FromColumns(2.0 * r.Column(0), r.Column(1), -0.5 * r.Column(2));
    TMat3 rotation;
    TVec3 scale;
    DecomposeRotationScale(l, rotation, scale);
    EXPECT_NEAR(rotation.Determinant(), 1.0, 1e-12);
    EXPECT_NEAR(scale.X, 2.0, 1e-12);
    EXPECT_NEAR(scale.Y, 1.0, 1e-12);
    EXPECT_NEAR(scale.Z, -0.5, 1e-12);
    const TMat3 back = rotation * TMat3::FromColumns({scale.X, 0, 0}, {0, scale.Y, 0}, {0, 0, scale.Z});
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(back.M[i][j], l.M[i][j], 1e-12);
}

TEST(GltfSkinPose, PlacementsPoseLikeThePosingAndTheRestPoseIsFoundFromTheOffsets) {
    TMDM mesh;
    TMDX animation;
    MakeConsistentPlayer(mesh, animation);
    // BonePlacements describe the posing exactly.
    TPose posed;
    const std::vector<TRigid> frame1 = BonePlacements(mesh, animation, 1);
    PoseFrame(mesh, animation, 1, 0, posed);
    for (std::size_t v = 0; v < mesh.Surfaces[0].Vertices.size(); ++v) {
        TVec3 sum;
        for (const TBoneWeight& w : ValidWeights(mesh.Surfaces[0].Vertices[v], animation.Bones.size()))
            sum = sum + w.Weight * frame1[w.Bone].Apply(w.Point);
        EXPECT_LT(Length(sum - GameSpace(posed.PosedVertices[v])), 1e-4) << v;
    }
    EXPECT_TRUE(BonePlacements(mesh, animation, 4).empty());

    // From frame 0 the offsets disagree; the solved pose brings them together.
    const TRestPose rest = SolveRestPose(mesh, BonePlacements(mesh, animation, 0));
    EXPECT_GT(rest.StartDisagreement, 1.0);
    EXPECT_LT(rest.Disagreement, 1e-3);
}

// ---- MD3 --------------------------------------------------------------------------------------------------

TEST_F(GltfExport, MD3FramesBecomeMorphTargetsAndTagsKeyedNodes) {
    TMD3 md3 = md3test::MakeModel(4, 2, 2, 3, 1, 5, 0.5f);
    // Tag 1 of frame 2 mirrored: its z axis turned round.
    TMD3Tag& mirrored = md3.Header.Tags[2 * 2 + 1];
    mirrored.Axis.Rows[2] = {0, 0, -1};
    md3.Header.Surfaces[0].TexCoords[1] = {0.25f, 0.125f}; // held as 1 - t: the file says 0.875
    TGltfOptions options;
    options.FramesGiven = true;
    options.Start = 1;
    options.End = 3;
    options.Scale = 0.5f;
    TGltfResult result;
    const std::string file = Out("model.glb");
    ASSERT_TRUE(ExportMD3ToGltf(md3, options, file, result)) << result.Error;
    ExpectValid(file);
    EXPECT_EQ(result.Frames, 3u);
    EXPECT_EQ(result.Animations, 1u);
    const tinygltf::Model m = ReadGltf(file);

    ASSERT_EQ(m.meshes.size(), 2u);
    const TSurface& s0 = md3.Header.Surfaces[0];
    const tinygltf::Primitive& p = m.meshes[0].primitives.at(0);
    EXPECT_EQ(m.meshes[0].name, ArrayToName(s0.Name));
    ASSERT_EQ(p.targets.size(), 3u);
    const std::vector<float> base = Read<float>(m, p.attributes.at("POSITION"));
    const std::vector<float> last = Read<float>(m, p.targets[2].at("POSITION"));
    for (std::size_t v = 0; v < 3; ++v) {
        // Frame 1 as the base, y-up, scaled; target k adds frame 1 + k.
        const TMD3Vertex& a = s0.Vertices[1 * 3 + v];
        const TMD3Vertex& c = s0.Vertices[3 * 3 + v];
        EXPECT_FLOAT_EQ(base[3 * v], a.X / 64.0f * 0.5f);
        EXPECT_FLOAT_EQ(base[3 * v + 1], a.Z / 64.0f * 0.5f);
        EXPECT_FLOAT_EQ(base[3 * v + 2], -a.Y / 64.0f * 0.5f);
        EXPECT_FLOAT_EQ(base[3 * v] + last[3 * v], c.X / 64.0f * 0.5f);
    }
    const std::vector<float> uv = Read<float>(m, p.attributes.at("TEXCOORD_0"));
    EXPECT_FLOAT_EQ(uv[2], 0.25f);
    EXPECT_FLOAT_EQ(uv[3], 0.875f);
    const std::vector<std::uint32_t> tri = ReadIndices(m, p.indices);
    const TMD3Triangle& t = s0.Triangles[0];
    EXPECT_EQ(tri, (std::vector<std::uint32_t>{std::uint32_t(t.Indexes[0]), std::uint32_t(t.Indexes[2]),
                                               std::uint32_t(t.Indexes[1])}));

    // One animation: key k at k / 20 s, weights one-hot, tags keyed per frame.
    ASSERT_EQ(m.animations.size(), 1u);
    const tinygltf::Animation& anim = m.animations[0];
    const std::vector<float> times = Read<float>(m, anim.samplers.at(0).input);
    EXPECT_EQ(times, (std::vector<float>{0.0f, 0.05f, 0.1f}));
    const int tag1 = NodeNamed(m, ArrayToName(md3.Header.Tags[1].Name));
    ASSERT_GE(tag1, 0);
    for (std::size_t k = 0; k < 3; ++k) {
        const TMD3Tag& tag = md3.Header.Tags[(1 + k) * 2 + 1];
        const std::vector<float> tr = Key(m, anim, tag1, "translation", k);
        ASSERT_EQ(tr.size(), 3u);
        EXPECT_FLOAT_EQ(tr[0], tag.Origin.X * 0.5f);
        EXPECT_FLOAT_EQ(tr[1], tag.Origin.Z * 0.5f);
        EXPECT_FLOAT_EQ(tr[2], -tag.Origin.Y * 0.5f);
        // The mirrored frame is a negative scale: y-up turns the game's z axis into glTF's y axis.
        const std::vector<float> sc = Key(m, anim, tag1, "scale", k);
        ASSERT_EQ(sc.size(), 3u);
        const TAffine a = Affine({0, 0, 0}, D(Key(m, anim, tag1, "rotation", k)), D(sc));
        for (std::size_t axis = 0; axis < 3; ++axis) {
            const TVec3 expected = YUp(tag.Axis.Rows[axis]);
            const TVec3 got =
                a.L * YUp({axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f});
            EXPECT_LT(Length(got - expected), 1e-6) << k << " " << axis;
        }
    }
}

TEST_F(GltfExport, TagRotationInGltfNumbers) {
    // A tag turned 90 degrees about the game's z (x onto y) is turned 90 degrees about glTF's y: the
    // quaternion (x, y, z, w) = (0, sin 45, 0, cos 45), and its origin (1, 2, 3) moves to (1, 3, -2).
    TMD3 md3 = md3test::MakeModel(1, 1, 1);
    TMD3Tag& tag = md3.Header.Tags[0];
    tag.Origin = {1, 2, 3};
    tag.Axis = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    TGltfResult result;
    ASSERT_TRUE(ExportMD3ToGltf(md3, {}, Out("tag.glb"), result)) << result.Error;
    const tinygltf::Model m = ReadGltf(Out("tag.glb"));
    const int node = NodeNamed(m, ArrayToName(tag.Name));
    ASSERT_GE(node, 0);
    const tinygltf::Node& n = m.nodes[static_cast<std::size_t>(node)];
    const double h = std::sqrt(0.5);
    ASSERT_EQ(n.rotation.size(), 4u);
    EXPECT_NEAR(n.rotation[0], 0.0, 1e-7);
    EXPECT_NEAR(n.rotation[1], h, 1e-7);
    EXPECT_NEAR(n.rotation[2], 0.0, 1e-7);
    EXPECT_NEAR(n.rotation[3], h, 1e-7);
    EXPECT_EQ(n.translation, (std::vector<double>{1, 3, -2}));
    EXPECT_TRUE(n.scale.empty());
}

TEST_F(GltfExport, RealMD3ModelsValidate) {
    std::vector<std::string> files = {Fixture("md3/v_mp34.md3")};
    if (!ExtraFixturesDir().empty())
        for (const auto& entry : fs::recursive_directory_iterator(ExtraFixturesDir() + "/md3"))
            if (entry.path().extension() == ".md3") files.push_back(entry.path().string());
    for (const std::string& in : files) {
        TMD3 md3;
        ASSERT_TRUE(md3.LoadFromFile(in)) << in;
        TGltfResult result;
        const std::string out = Out("real.glb");
        ASSERT_TRUE(ExportMD3ToGltf(md3, {}, out, result)) << in << ": " << result.Error;
        SCOPED_TRACE(in);
        ExpectValid(out);
    }
}

TEST_F(GltfExport, RefusalsLeaveThePreviousFile) {
    const std::string file = Out("keep.glb");
    WriteBytes(file, {1, 2, 3});
    const TMD3 md3 = md3test::MakeModel(2, 1, 1);
    TMDM mesh;
    TMDX animation;
    MakeConsistentPlayer(mesh, animation);
    const auto options = [](auto change) {
        TGltfOptions o;
        change(o);
        return o;
    };
    struct TCase {
        const char* What;
        std::function<bool(TGltfResult&)> Export;
        std::string Error;
    };
    const auto md3With = [&](std::function<void(TMD3&)> change, TGltfOptions o = {}) {
        return [=, &file](TGltfResult& r) {
            TMD3 m = md3;
            change(m);
            return ExportMD3ToGltf(m, o, file, r);
        };
    };
    const auto playerWith = [&](std::function<void(TMDM&, TMDX&)> change, TGltfOptions o = {}) {
        return [=, &file](TGltfResult& r) {
            TMDM m = mesh;
            TMDX a = animation;
            change(m, a);
            return ExportPlayerToGltf(m, a, o, file, r);
        };
    };
    const auto none = [](auto&...) {};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Frames whose morph weights alone would pass the size limit, and animation lists whose channels would.
    const auto manyFrames = [](TMD3& m) {
        m.Header.NumFrames = 20000;
        m.Header.Frames.resize(20000);
        m.Header.Tags.resize(20000);
        m.Header.Surfaces[0].NumFrames = 20000;
        m.Header.Surfaces[0].Vertices.resize(20000 * 3);
    };
    TGltfOptions manyEntries;
    manyEntries.Animations.assign(20000, TANINCFrame{"one", 0, 1, 0, 20, 0, 0, 0});
    const std::vector<TCase> cases = {
        {"range",
         md3With(none, options([](TGltfOptions& o) { o.FramesGiven = true, o.Start = 1, o.End = 2; })),
         "Frames 1 to 2 are outside the model's frames 0 to 1"},
        {"player range", playerWith(none, options([](TGltfOptions& o) { o.FramesGiven = true, o.End = 9; })),
         "Frames 0 to 9 are outside the animation's frames 0 to 3"},
        {"scale", md3With(none, options([](TGltfOptions& o) { o.Scale = 0.0f; })),
         "The scale must be between 0.000001 and 1000000"},
        {"huge scale", md3With(none, options([](TGltfOptions& o) { o.Scale = 3e38f; })),
         "The scale must be between 0.000001 and 1000000"},
        {"frame rate", md3With(none, options([](TGltfOptions& o) { o.FPS = 1e300; })),
         "The frame rate must be between 0.001 and 1000"},
        {"NaN tag", md3With([nan](TMD3& m) { m.Header.Tags[1].Origin.X = nan; }), NonFinite()},
        {"NaN offset",
         playerWith([nan](TMDM& m, TMDX&) { m.Surfaces[0].Vertices[2].Weights[0].Offset.Y = nan; }),
         NonFinite()},
        {"NaN bone distance", playerWith([nan](TMDM&, TMDX& a) { a.Bones[2].ParentDist = nan; }),
         NonFinite()},
        {"many frames", md3With(manyFrames), "The glTF file would be larger than 256 MiB"},
        {"many entries", playerWith(none, manyEntries), "The glTF file would be larger than 256 MiB"},
        {"nothing", [&file](TGltfResult& r) { return ExportMD3ToGltf(TMD3{}, {}, file, r); },
         "The model has no frames"},
    };
    for (const TCase& c : cases) {
        TGltfResult result;
        EXPECT_FALSE(c.Export(result)) << c.What;
        EXPECT_EQ(result.Error, c.Error) << c.What;
        EXPECT_EQ(ReadBytes(file), (std::vector<std::uint8_t>{1, 2, 3})) << c.What;
    }
    // A file name that is no glTF name.
    TGltfResult result;
    EXPECT_FALSE(ExportMD3ToGltf(md3, {}, Out("model.md3"), result));
    EXPECT_EQ(result.Error, "A glTF file name ends in .glb or .gltf: " + Out("model.md3"));
    EXPECT_FALSE(fs::exists(Out("model.md3")));
}

TEST(TextEncoding, Utf8IsKeptAndEverythingElseReadAsLatin1) {
    const struct {
        std::string In;
        bool Valid;
    } cases[] = {
        {"plain", true},
        {"gr\xC3\xBCn", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"k\xE4"
         "fer",
         false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xC3", false},
        {"\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.In), c.Valid) << c.In;
        EXPECT_EQ(AsUtf8(c.In), c.Valid ? c.In : Latin1ToUtf8(c.In)) << c.In;
        EXPECT_TRUE(IsValidUtf8(AsUtf8(c.In))) << c.In;
    }
    EXPECT_EQ(Latin1ToUtf8("\xE4\xFF"), "\xC3\xA4\xC3\xBF");
}

TEST_F(GltfExport, NamesFromModelFilesBecomeUtf8) {
    // Latin-1 bytes (as old tools wrote them) and UTF-8 as it is.
    TMD3 md3 = md3test::MakeModel(1, 1, 2);
    NameToArray("k\xE4"
                "fer",
                md3.Header.Surfaces[0].Name);
    NameToArray("gr\xC3\xBCn", md3.Header.Surfaces[1].Name);
    NameToArray("tag_\xFF", md3.Header.Tags[0].Name);
    TGltfResult result;
    ASSERT_TRUE(ExportMD3ToGltf(md3, {}, Out("names.glb"), result)) << result.Error;
    ExpectValid(Out("names.glb"));
    const tinygltf::Model m = ReadGltf(Out("names.glb"));
    EXPECT_EQ(m.meshes.at(0).name, "k\xC3\xA4"
                                   "fer");
    EXPECT_EQ(m.meshes.at(1).name, "gr\xC3\xBCn");
    EXPECT_GE(NodeNamed(m, "tag_\xC3\xBF"), 0);
}

TEST_F(GltfExport, TextFormWritesTheBufferBeside) {
    TMD3 md3 = md3test::MakeModel(3, 1, 1);
    TGltfResult result;
    ASSERT_TRUE(ExportMD3ToGltf(md3, {}, Out("text.gltf"), result)) << result.Error;
    EXPECT_TRUE(fs::exists(Out("text.bin")));
    ExpectValid(Out("text.gltf"));
    const tinygltf::Model m = ReadGltf(Out("text.gltf"));
    EXPECT_EQ(m.buffers.at(0).uri, "text.bin");
    // A name with characters a URI must escape.
    ASSERT_TRUE(ExportMD3ToGltf(md3, {}, Out("100% a#1.gltf"), result)) << result.Error;
    EXPECT_TRUE(fs::exists(Out("100% a#1.bin")));
    ExpectValid(Out("100% a#1.gltf"));
    const tinygltf::Model escaped = ReadGltf(Out("100% a#1.gltf")); // finds the .bin through the escaped URI
    EXPECT_EQ(escaped.buffers.at(0).uri, "100%25%20a%231.bin");
    EXPECT_EQ(escaped.buffers.at(0).data, m.buffers.at(0).data);
}

// ---- Player models ---------------------------------------------------------------------------------------

TEST_F(GltfExport, SkinFollowsThePosingWithinTheReportedDistance) {
    TMDM mesh;
    TMDX animation;
    MakeConsistentPlayer(mesh, animation);
    TGltfOptions options;
    options.Scale = 2.0f;
    options.Animations = {
        {"first", 0, 2, 0, 10, 0, 0, 0}, {"rest", 1, 3, 0, 0, 0, 0, 0}, {"outside", 9, 2, 0, 10, 0, 0, 0}};
    TGltfResult result;
    const double worst = CheckPlayerExport(mesh, animation, options, Out("player.glb"), result);
    EXPECT_EQ(result.Animations, 2u); // the entry beyond the frames is left out
    EXPECT_EQ(result.Frames, 4u);
    EXPECT_LT(result.MaxSkinDistance, 1e-3);
    EXPECT_LE(worst, result.MaxSkinDistance + 1e-4);

    const tinygltf::Model m = ReadGltf(Out("player.glb"));
    ASSERT_EQ(m.animations.size(), 2u);
    EXPECT_EQ(m.animations[0].name, "first");
    EXPECT_EQ(Read<float>(m, m.animations[0].samplers[0].input), (std::vector<float>{0.0f, 0.1f}));
    EXPECT_EQ(Read<float>(m, m.animations[1].samplers[0].input).back(), 0.1f); // no rate given: 20 per second
    // Joints carry the bone names and parents; tags hang under their bones.
    const tinygltf::Skin& skin = m.skins.at(0);
    ASSERT_EQ(skin.joints.size(), 4u);
    for (std::size_t b = 0; b < 4; ++b)
        EXPECT_EQ(m.nodes[static_cast<std::size_t>(skin.joints[b])].name,
                  ArrayToName(animation.Bones[b].Name));
    const auto& spineChildren = m.nodes[static_cast<std::size_t>(skin.joints[1])].children;
    EXPECT_NE(std::find(spineChildren.begin(), spineChildren.end(), skin.joints[3]), spineChildren.end());
    const auto& headChildren = m.nodes[static_cast<std::size_t>(skin.joints[2])].children;
    EXPECT_NE(std::find(headChildren.begin(), headChildren.end(), NodeNamed(m, "tag_head")),
              headChildren.end());
}

TEST_F(GltfExport, VerticesOfManyBonesKeepFourWithoutZeroJoints) {
    // Three more bones, and a vertex on six bones whose offsets do not agree.
    TMDM mesh;
    TMDX animation;
    MakeConsistentPlayer(mesh, animation);
    for (std::int32_t parent : {0, 1, 3}) {
        TMDXBone bone;
        NameToArray("extra" + std::to_string(animation.Bones.size()), bone.Name);
        bone.Parent = parent;
        bone.ParentDist = 3.0f;
        animation.Bones.push_back(bone);
        for (std::size_t f = 0; f < animation.Frames.size(); ++f) {
            const int i = static_cast<int>(f);
            animation.Frames[f].Bones.push_back(
                {{static_cast<std::int16_t>(3000 * i), static_cast<std::int16_t>(-2000 * i), 700, 0},
                 {900, 0}});
        }
    }
    animation.Header.NumBones = static_cast<std::uint32_t>(animation.Bones.size());
    TMDMVertex wide;
    wide.Normal = {0, 0, 1};
    for (std::int32_t b = 0; b < 6; ++b)
        wide.Weights.push_back({b + 1, 0.1f + 0.02f * static_cast<float>(b), {float(b), 1.0f, -float(b)}});
    wide.NumWeights = 6;
    mesh.Surfaces[0].Vertices.push_back(wide);
    mesh.Surfaces[0].NumVerts = static_cast<std::uint32_t>(mesh.Surfaces[0].Vertices.size());
    mesh.Surfaces[0].Triangles.push_back({{0, 1, mesh.Surfaces[0].NumVerts - 1}});
    TGltfResult result;
    const double worst =
        CheckPlayerExport(mesh, animation, {}, Out("wide.glb"), result); // no warnings either
    EXPECT_LE(worst, result.MaxSkinDistance + 1e-4);
    const tinygltf::Model m = ReadGltf(Out("wide.glb"));
    const tinygltf::Primitive& p = m.meshes.at(0).primitives.at(0);
    const std::vector<std::uint32_t> joints = ReadIndices(m, p.attributes.at("JOINTS_0"));
    const std::vector<float> weights = Read<float>(m, p.attributes.at("WEIGHTS_0"));
    const std::size_t v = mesh.Surfaces[0].Vertices.size() - 1;
    float sum = 0.0f;
    for (std::size_t k = 0; k < 4; ++k) {
        sum += weights[4 * v + k];
        if (weights[4 * v + k] == 0.0f) {
            EXPECT_EQ(joints[4 * v + k], 0u);
        }
        if (k > 0) {
            EXPECT_LE(weights[4 * v + k], weights[4 * v + k - 1]);
        }
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
}

TEST_F(GltfExport, InconsistentWeightsAreMeasuredHonestly) {
    TMDM mesh;
    TMDX animation;
    MakeConsistentPlayer(mesh, animation, true);
    TGltfResult result;
    const double worst = CheckPlayerExport(mesh, animation, {}, Out("odd.glb"), result);
    EXPECT_GT(result.RestDisagreement, 0.1);
    EXPECT_LE(worst, result.MaxSkinDistance + 1e-4);
    EXPECT_GE(worst, result.MaxSkinDistance - 1e-4);
}

TEST_F(GltfExport, RealPlayerModelsStayCloseToThePosing) {
    if (ExtraFixturesDir().empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES is not set";
    const std::string dir = ExtraFixturesDir() + "/mdm/";
    for (const char* meshFile : {"ef_temperate_axis_soldier/body.mdm", "ef_temperate_allied_soldier/body.mdm",
                                 "jaymod_undressed/undressed.mdm"}) {
        for (const char* anim : {"human_anims/swim", "human_anims/akimbo"}) {
            SCOPED_TRACE(std::string(meshFile) + " " + anim);
            TMDM mesh;
            TMDX animation;
            ASSERT_TRUE(mesh.LoadFromFile(dir + meshFile));
            ASSERT_TRUE(animation.LoadFromFile(dir + anim + ".mdx"));
            TANINC list;
            ASSERT_TRUE(list.LoadFromFile(dir + anim + ".aninc"));
            TGltfOptions options;
            options.Animations = list.Frames;
            TGltfResult result;
            const double worst = CheckPlayerExport(mesh, animation, options, Out("real.glb"), result);
            EXPECT_EQ(result.Animations, list.Frames.size());
            EXPECT_LT(result.MaxSkinDistance, 0.5);
            EXPECT_LE(worst, result.MaxSkinDistance + 1e-4);
        }
    }
}

TEST_F(GltfExport, RealPlayerModelWithItsSkinAndAnimationList) {
    const std::string demo = std::string(TARVEL_BIN_DIR) + "/../demo/";
    if (ExtraFixturesDir().empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES is not set";
    if (!fs::exists(demo + "etmain/pak0.pk3")) GTEST_SKIP() << "demo game folder not built";
    // The skin names the surfaces' pictures; only the body's is beside the mesh.
    const std::string dir = ExtraFixturesDir() + "/mdm/";
    TMDM mesh;
    TMDX animation;
    TANINC list;
    ASSERT_TRUE(mesh.LoadFromFile(dir + "ef_temperate_axis_soldier/body.mdm"));
    ASSERT_TRUE(animation.LoadFromFile(dir + "human_anims/akimbo.mdx"));
    ASSERT_TRUE(list.LoadFromFile(dir + "human_anims/akimbo.aninc"));
    TMDMSurfaces surfaces(mesh);
    TGameMaterials materials;
    std::string message;
    ASSERT_TRUE(materials.Resolve(surfaces, mkMDM, dir + "ef_temperate_axis_soldier/body.mdm", demo, message,
                                  dir + "ef_temperate_axis_soldier/body_soldier.skin"))
        << message;
    TGltfOptions options;
    options.Materials = materials.Materials;
    options.Animations = list.Frames;
    TGltfResult result;
    const double worst = CheckPlayerExport(mesh, animation, options, Out("soldier.glb"), result);
    EXPECT_EQ(result.Animations, 5u);
    EXPECT_EQ(result.Textures, 1u);
    EXPECT_LE(worst, result.MaxSkinDistance + 1e-4);
    const tinygltf::Model m = ReadGltf(Out("soldier.glb"));
    ASSERT_EQ(m.images.size(), 1u);
    EXPECT_EQ(m.images[0].mimeType, "image/jpeg");
    EXPECT_EQ(m.images[0].name, "body_soldier");
    std::vector<std::string> names;
    for (const tinygltf::Animation& a : m.animations)
        names.push_back(a.name);
    EXPECT_EQ(names, (std::vector<std::string>{"firing_akimbo", "firing_akimbo2", "raise_akimbo",
                                               "stand_akimbo", "reload_akimbo"}));
}

TEST_F(GltfExport, MDSThroughItsConversion) {
    TMDS mds;
    ASSERT_TRUE(mds.LoadFromFile(Fixture("mdm/skeleton.mds")));
    TMDM mesh;
    TMDX animation;
    ConvertToMDMMDX(mds, mesh, animation);
    TGltfResult result;
    const double worst = CheckPlayerExport(mesh, animation, {}, Out("mds.glb"), result);
    EXPECT_LE(worst, result.MaxSkinDistance + 1e-4);
}

// ---- Materials -------------------------------------------------------------------------------------------

TEST(GltfMaterials, StagesDecideTheAlphaModeAndSides) {
    const auto file = [](std::uint32_t t) { return t == 7 ? std::string("/pics/a.tga") : std::string(); };
    struct TCase {
        const char* What;
        std::uint8_t Alpha;
        std::int32_t Src, Dst;
        std::uint8_t Cull;
        TGltfAlphaMode Mode;
        float Cutoff;
        bool DoubleSided;
    };
    const TCase cases[] = {
        {"plain", ShaderAlpha::None, ShaderBlend::DstColor, ShaderBlend::Zero, ShaderCull::Back,
         TGltfAlphaMode::Opaque, 0.5f, false},
        {"blend", ShaderAlpha::None, ShaderBlend::SrcAlpha, ShaderBlend::OneMinusSrcAlpha, ShaderCull::Back,
         TGltfAlphaMode::Blend, 0.5f, false},
        {"add", ShaderAlpha::None, ShaderBlend::One, ShaderBlend::One, ShaderCull::None,
         TGltfAlphaMode::Blend, 0.5f, true},
        {"GT0", ShaderAlpha::GT0, 0, 0, ShaderCull::None, TGltfAlphaMode::Mask, 0.5f / 255.0f, true},
        {"GE128", ShaderAlpha::GE128, ShaderBlend::SrcAlpha, ShaderBlend::OneMinusSrcAlpha, ShaderCull::Back,
         TGltfAlphaMode::Mask, 0.5f, false},
    };
    for (const TCase& c : cases) {
        TShaderObj obj;
        TShaderTexture light;
        light.Lightmap = true;
        TShaderTexture stage;
        stage.GLTexture = 7;
        stage.AlphaFunc = c.Alpha;
        stage.BlendSrc = c.Src;
        stage.BlendDst = c.Dst;
        stage.Cull = c.Cull;
        obj.Stages = {light, stage};
        const TGltfMaterial m = MaterialOfShader("shader", &obj, file);
        EXPECT_EQ(m.TextureFile, "/pics/a.tga") << c.What;
        EXPECT_EQ(m.AlphaMode, c.Mode) << c.What;
        EXPECT_EQ(m.AlphaCutoff, c.Cutoff) << c.What;
        EXPECT_EQ(m.DoubleSided, c.DoubleSided) << c.What;
    }
    EXPECT_TRUE(MaterialOfShader("none", nullptr, file).TextureFile.empty());
}

TEST_F(GltfExport, PicturesAreEmbeddedAndBlendOnlyWhereTheyAreTransparent) {
    // A 32-bit TGA fully opaque and one with a transparent texel, a JPEG kept as it is.
    const std::vector<std::uint8_t> opaque = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 9, 9, 255};
    std::vector<std::uint8_t> holed = opaque;
    holed[3] = 0;
    WriteTGA(Out("opaque.tga"), 2, 2, true, opaque);
    WriteTGA(Out("holed.tga"), 2, 2, true, holed);
    TMD3 md3 = md3test::MakeModel(1, 0, 3);
    TGltfOptions options;
    for (const char* picture : {"opaque.tga", "holed.tga", "missing.tga"}) {
        TGltfMaterial m;
        m.Name = picture;
        m.TextureFile = Out(picture);
        m.AlphaMode = TGltfAlphaMode::Blend;
        options.Materials.push_back(m);
    }
    TGltfResult result;
    ASSERT_TRUE(ExportMD3ToGltf(md3, options, Out("pictures.glb"), result)) << result.Error;
    ExpectValid(Out("pictures.glb"));
    EXPECT_EQ(result.Textures, 2u);
    const tinygltf::Model m = ReadGltf(Out("pictures.glb"));
    ASSERT_EQ(m.materials.size(), 3u);
    EXPECT_EQ(m.materials[0].alphaMode, "OPAQUE");
    EXPECT_EQ(m.materials[1].alphaMode, "BLEND");
    EXPECT_EQ(m.materials[2].pbrMetallicRoughness.baseColorTexture.index, -1); // unreadable: plain
    ASSERT_EQ(m.images.size(), 2u);
    EXPECT_EQ(m.images[0].mimeType, "image/png");
    // The PNG is upright: the picture's top row (the TGA's last row, bottom-up) comes first.
    EXPECT_EQ(m.images[0].width, 2);
    EXPECT_EQ(m.images[0].image[0], 0); // top-left texel: row 1 of the bottom-up data, blue
    EXPECT_EQ(m.images[0].image[2], 255);
}

TEST_F(GltfExport, DemoGameTexturesComeFromTheResourceSearch) {
    const std::string demo = std::string(TARVEL_BIN_DIR) + "/../demo/";
    if (!fs::exists(demo + "etmain/pak0.pk3")) GTEST_SKIP() << "demo game folder not built";
    TMDM mesh;
    TMDX animation;
    ASSERT_TRUE(mesh.LoadFromFile(demo + "players/demo_body.mdm"));
    ASSERT_TRUE(animation.LoadFromFile(demo + "players/demo.mdx"));
    TANINC list;
    ASSERT_TRUE(list.LoadFromFile(demo + "players/demo.aninc"));
    TMDMSurfaces surfaces(mesh);
    TGameMaterials materials;
    std::string message;
    ASSERT_TRUE(materials.Resolve(surfaces, mkMDM, demo + "players/demo_body.mdm", demo, message)) << message;
    TGltfOptions options;
    options.Materials = materials.Materials;
    options.Animations = list.Frames;
    TGltfResult result;
    const double worst = CheckPlayerExport(mesh, animation, options, Out("demo.glb"), result);
    EXPECT_EQ(result.Animations, list.Frames.size());
    EXPECT_GE(result.Textures, 1u);
    EXPECT_LE(worst, result.MaxSkinDistance + 1e-4);
    EXPECT_LT(result.MaxSkinDistance, 0.01);
    // Upright and facing the game's way: the head above the pelvis, x forward, the model's left (the game's
    // +y) towards glTF's -z.
    const tinygltf::Model m = ReadGltf(Out("demo.glb"));
    const auto at = [&m](const std::string& name) {
        TAffine g;
        for (int n = NodeNamed(m, name); n >= 0;) {
            const tinygltf::Node& node = m.nodes[static_cast<std::size_t>(n)];
            g = Affine(node.translation, node.rotation, node.scale) * g;
            int parent = -1;
            for (std::size_t i = 0; i < m.nodes.size(); ++i)
                for (int c : m.nodes[i].children)
                    if (c == n) parent = static_cast<int>(i);
            n = parent;
        }
        return g.T;
    };
    EXPECT_GT(at("Bip01 Head").Y, at("Bip01 Pelvis").Y + 10.0);
    EXPECT_LT(at("Bip01 L Hand").Z, at("Bip01 R Hand").Z - 5.0);
    EXPECT_LT(at("Bip01 L Foot").Y, at("Bip01 Pelvis").Y - 10.0);
    // Triangles wound the other way round.
    const tinygltf::Primitive& p = m.meshes.at(0).primitives.at(0);
    const std::vector<std::uint32_t> tri = ReadIndices(m, p.indices);
    const TMDMTriangle& first = mesh.Surfaces[0].Triangles[0];
    EXPECT_EQ(tri[0], first.Indexes[0]);
    EXPECT_EQ(tri[1], first.Indexes[2]);
    EXPECT_EQ(tri[2], first.Indexes[1]);

    // Not a game folder: plain materials and a message.
    TGameMaterials none;
    EXPECT_FALSE(none.Resolve(surfaces, mkMDM, demo + "players/demo_body.mdm", Out("nothing/"), message));
    EXPECT_TRUE(none.Materials.at(0).TextureFile.empty());
}
