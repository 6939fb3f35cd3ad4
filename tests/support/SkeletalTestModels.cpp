/*
 * Builds small skeletal meshes and skeletons in memory, poses them with plain vector arithmetic,
 * and turns the results into fixture bytes. ReferencePose takes its bone positions and inverse
 * matrices from ReferenceBones, then places weighted vertices and tags with them. ConvertMD3 runs
 * the same arithmetic backwards, solving for the offsets, normals and axes that make frame 0
 * reproduce the MD3, so its two helper lambdas and ReferencePose must change together. The model
 * builders fill the vectors first and call SetCounts afterwards, because the stored counts and the
 * LOD entries are derived from the vector sizes.
 */
#include "support/SkeletalTestModels.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "math/uCalc.h"
#include "support/MDSTestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;

namespace skeltest {

namespace {

TMDXBone Bone(const char* name, std::int32_t parent, float distance) {
    TMDXBone b;
    NameToArray(name, b.Name);
    b.Parent = parent;
    b.ParentDist = distance;
    return b;
}

TMDMWeight Weight(std::int32_t bone, float weight, TVector offset) {
    return {bone, weight, offset};
}

// The count is read before the weights are moved into the vertex; after the move the parameter
// could no longer be relied on for its size. An empty list is allowed and gives a vertex with
// NumWeights 0.
TMDMVertex Vertex(TVector normal, float s, float t, std::vector<TMDMWeight> weights) {
    TMDMVertex v;
    v.Normal = normal;
    v.TexCoords[0] = s;
    v.TexCoords[1] = t;
    v.NumWeights = static_cast<std::uint32_t>(weights.size());
    v.Weights = std::move(weights);
    return v;
}

// Must run after the vertices, triangles and bone references are complete, since it only copies
// their sizes. Resizing the collapse map gives it one entry per vertex; entries it adds are
// value-initialised, not a computed reduction.
void SetCounts(TMDMSurface& s) {
    s.NumVerts = static_cast<std::uint32_t>(s.Vertices.size());
    s.NumTriangles = static_cast<std::uint32_t>(s.Triangles.size());
    s.NumBoneRefs = static_cast<std::uint32_t>(s.BoneRefs.size());
    s.CollapseMap.resize(s.Vertices.size());
}

void SetCounts(TMDM& m) {
    m.Header.NumSurfaces = static_cast<std::uint32_t>(m.Surfaces.size());
    m.Header.NumTags = static_cast<std::uint32_t>(m.Tags.size());
    for (TMDMSurface& s : m.Surfaces)
        SetCounts(s);
    for (TMDMTag& t : m.Tags) {
        t.NumBoneRefs = static_cast<std::uint32_t>(t.BoneRefs.size());
        // The end offset allows four bytes for each 32-bit bone reference after the start at 128,
        // so a tag with three references ends at 140.
        t.OfsBoneRefs = 128;
        t.OfsEnd = 128 + 4 * t.NumBoneRefs;
    }
}

TMDMTag Tag(const char* name, std::int32_t bone, TVector offset, TAxis axis,
            std::vector<std::uint32_t> refs) {
    TMDMTag t;
    NameToArray(name, t.Name);
    t.BoneIndex = bone;
    t.Offset = offset;
    t.Axis = axis;
    t.BoneRefs = std::move(refs);
    return t;
}

// Each bone starts with zero angles, so a caller sets just the ones it wants bent. Bounds, origin
// and radius are left for the caller.
TMDXFrame Frame(std::size_t bones) {
    TMDXFrame f;
    f.Bones.assign(bones, TMDXCompressedBone{{0, 0, 0, 0}, {0, 0}});
    return f;
}

// Narrows an angle in 1/65536 turns. A value beyond 32767 wraps to the negative number for the
// same direction: 40000 becomes -25536, exactly one full turn less.
std::int16_t I16(int v) {
    return static_cast<std::int16_t>(v);
}

// Applying the same flip twice gives back the input. ConvertMD3 depends on this to undo the y
// negation done before the bone rotation and the z negation done after it.
TVector Flip(const TVector& v, bool y, bool z) {
    return {v.X, y ? -v.Y : v.Y, z ? -v.Z : v.Z};
}

} // namespace

TMDX MakeSkeleton(std::uint32_t frames) {
    TMDX m;
    NameToArray("models/test/skeleton.mdx", m.Header.Name);
    m.Bones = {Bone("root", -1, 5), Bone("spine", 0, 10), Bone("head", 1, 4), Bone("arm", 1, 6)};
    for (std::uint32_t f = 0; f < frames; ++f) {
        TMDXFrame fr = Frame(m.Bones.size());
        fr.BoundsMin = {-20, -20, -20};
        fr.BoundsMax = {20, 20, 20};
        // The frame number is stored as the x origin, so frames can be told apart by this value
        // alone.
        fr.LocalOrigin = {static_cast<float>(f), 0, 0};
        fr.Radius = 35;
        for (std::size_t b = 0; b < m.Bones.size(); ++b) {
            TMDXCompressedBone& c = fr.Bones[b];
            // The conditional keeps frame 0 entirely unbent; without it the 300 * k term would
            // turn its bones. For frame 2, bone 3, angle 1 the value is 1000 * 2 * 4 + 300 = 8300.
            for (int k = 0; k < 3; ++k)
                c.Angles[k] = I16(1000 * static_cast<int>(f * (b + 1)) + (f ? 300 * k : 0));
            c.Angles[3] = I16(static_cast<int>(b)); // carried, not used
            c.OfsAngles[0] = I16(2000 * static_cast<int>(f));
            c.OfsAngles[1] = I16(-1500 * static_cast<int>(f));
        }
        m.Frames.push_back(std::move(fr));
    }
    m.Header.NumFrames = frames;
    m.Header.NumBones = static_cast<std::uint32_t>(m.Bones.size());
    return m;
}

TMDM MakeMesh() {
    TMDM m;
    NameToArray("models/test/skeleton.mdm", m.Header.Name);
    TMDMSurface body;
    body.Ident = 9;
    NameToArray("body", body.Name);
    NameToArray("textures/test/body", body.Shader);
    // The weights of each weighted vertex add up to 1, for example 0.5 + 0.25 + 0.25 for the last
    // one. The fourth has none, which covers the case of a vertex no bone moves.
    body.Vertices = {
        Vertex({1, 0, 0}, 0.0f, 0.0f, {Weight(0, 1.0f, {1, 2, 3})}),
        Vertex({0, 1, 0}, 1.0f, 0.0f, {Weight(2, 1.0f, {0.5f, -1, 2})}),
        Vertex({0, 0, 1}, 0.5f, 1.0f, {Weight(1, 0.25f, {2, 0, 0}), Weight(3, 0.75f, {-1, 1, 0.25f})}),
        Vertex({0.6f, 0.8f, 0}, 0.25f, 0.75f, {}),
        Vertex({0, 0.6f, 0.8f}, 0.75f, 0.25f,
               {Weight(0, 0.5f, {3, 3, 3}), Weight(2, 0.25f, {0, 1, 0}), Weight(3, 0.25f, {1, 0, -1})}),
    };
    body.Triangles = {{{0, 1, 2}}, {{2, 3, 4}}};
    body.BoneRefs = {0, 1, 2, 3};
    body.MinLOD = 5;
    TMDMSurface empty;
    empty.Ident = 9;
    NameToArray("empty", empty.Name);
    m.Surfaces = {std::move(body), std::move(empty)};
    m.Tags = {Tag("tag_head", 2, {1, 0.5f, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 1, 2}),
              Tag("tag_arm", 3, {0, 0, 2}, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}}, {0, 1, 3})};
    SetCounts(m);
    // Reads NumVerts, so it has to follow SetCounts. The body gets 5 and 5, the empty surface 0
    // and 0.
    for (std::size_t i = 0; i < m.Surfaces.size(); ++i)
        m.LOD[i] = {m.Surfaces[i].NumVerts, m.Surfaces[i].NumVerts};
    return m;
}

TMDM MakeShaped(std::uint32_t surfaces, std::uint32_t tags, std::uint32_t vertices, std::uint32_t triangles) {
    TMDM m;
    NameToArray("shaped", m.Header.Name);
    m.Surfaces.resize(surfaces);
    for (std::uint32_t i = 0; i < surfaces; ++i) {
        TMDMSurface& s = m.Surfaces[i];
        s.Ident = 9;
        NameToArray("s" + std::to_string(i), s.Name);
        s.Vertices.reserve(vertices);
        // The offset holds the vertex number in x and the surface number in y, so no two vertices
        // of a model share one while the numbers are exactly representable as floats.
        for (std::uint32_t v = 0; v < vertices; ++v)
            s.Vertices.push_back(Vertex(
                {0, 0, 1}, 0, 0, {Weight(0, 1.0f, {static_cast<float>(v), static_cast<float>(i), 0})}));
        // The modulo keeps the indexes in range for any triangle count: with 4 vertices, triangle
        // 3 is (3, 0, 1). With vertices at 0 and triangles above 0 it would divide by zero.
        for (std::uint32_t t = 0; t < triangles; ++t)
            s.Triangles.push_back({{t % vertices, (t + 1) % vertices, (t + 2) % vertices}});
        s.BoneRefs = {0};
    }
    for (std::uint32_t t = 0; t < tags; ++t)
        m.Tags.push_back(Tag(("tag_" + std::to_string(t)).c_str(), 0, {static_cast<float>(t), 0, 0},
                             {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0}));
    SetCounts(m);
    return m;
}

// Works through the bones in index order and adds each offset to the parent's finished position,
// so a parent must have a lower index than its children; otherwise the child would be placed from
// a zero vector. In frame 0 of MakeSkeleton the angles are zero, which puts root at (0, 0, 0),
// spine at (10, 0, 0), head at (14, 0, 0) and arm at (16, 0, 0). A frame number out of range
// throws.
void ReferenceBones(const TMDX& mdx, std::uint32_t frame, std::vector<TVector>& positions,
                    std::vector<TMatrix>& matrices, std::vector<TMatrix>& inverses) {
    const std::size_t n = mdx.Bones.size();
    positions.assign(n, ZeroVector());
    matrices.assign(n, IdentityMatrix());
    inverses.assign(n, IdentityMatrix());
    // A full turn is 65536 units, so 16384 is 90 degrees.
    const auto deg = [](std::int16_t a) { return static_cast<float>(a) * (360.0f / 65536.0f); };
    for (std::size_t i = 0; i < n; ++i) {
        const TMDXCompressedBone& c = mdx.Frames.at(frame).Bones.at(i);
        const std::int32_t parent = mdx.Bones[i].Parent;
        // A bone without a parent stays at the origin and its ParentDist is not used. For the
        // others the offset angles alone turn the distance vector; the parent's own rotation does
        // not enter.
        if (parent != -1) {
            const TMatrix o =
                MatrixMultiply(RotationMatrixY(-deg(c.OfsAngles[0])), RotationMatrixZ(deg(c.OfsAngles[1])));
            positions[i] = VectorAdd(positions.at(static_cast<std::size_t>(parent)),
                                     TransformPoint({mdx.Bones[i].ParentDist, 0, 0}, o));
        }
        matrices[i] = MatrixMultiply(
            MatrixMultiply(RotationMatrixX(deg(c.Angles[2])), RotationMatrixY(-deg(c.Angles[0]))),
            RotationMatrixZ(deg(c.Angles[1])));
        // MatrixInvert works in place, so the matrix is copied first and both forms are kept.
        inverses[i] = matrices[i];
        MatrixInvert(inverses[i]);
    }
}

// Negates y of the offsets and normals, applies the bone's inverse matrix, adds the bone position
// for points only, and negates z at the end. A vertex without weights ends at the origin with a
// zero normal, and blended normals are not brought back to unit length.
TReferencePose ReferencePose(const TMDM& mdm, const TMDX& mdx, std::uint32_t frame, std::size_t surface) {
    TReferencePose r;
    ReferenceBones(mdx, frame, r.BonePositions, r.BoneMatrices, r.BoneInverses);
    for (const TMDMVertex& v : mdm.Surfaces.at(surface).Vertices) {
        TVector p = ZeroVector(), n = ZeroVector();
        for (const TMDMWeight& w : v.Weights) {
            const auto b = static_cast<std::size_t>(w.BoneIndex);
            const TVector placed = VectorAdd(
                TransformPoint(Flip(w.Offset, true, false), r.BoneInverses.at(b)), r.BonePositions.at(b));
            // For vertex 2 of MakeMesh in frame 0, bone 1 gives (12, 0, 0) * 0.25 and bone 3 gives
            // (15, -1, 0.25) * 0.75. The sum is (14.25, -0.75, 0.1875), and the mirror below makes
            // z -0.1875.
            p = VectorAdd(p, VectorScale(placed, w.Weight));
            // The normal is turned like the offset (the inverse has no translation).
            n = VectorAdd(
                n, VectorScale(TransformPoint(Flip(v.Normal, true, false), r.BoneInverses.at(b)), w.Weight));
        }
        r.Vertices.push_back(Flip(p, false, true));
        r.Normals.push_back(Flip(n, false, true));
    }
    for (const TMDMTag& t : mdm.Tags) {
        const auto b = static_cast<std::size_t>(t.BoneIndex);
        const TVector o = VectorAdd(TransformPoint(Flip(t.Offset, true, false), r.BoneInverses.at(b)),
                                    r.BonePositions.at(b));
        r.TagOrigins.push_back(Flip(o, false, true));
        TAxis a;
        // Unlike the tag offset and the vertex normals, axis rows are not negated in y before the
        // rotation. ConvertMD3 builds its axes to match.
        for (int k = 0; k < 3; ++k)
            a.Rows[k] = Flip(TransformPoint(t.Axis.Rows[k], r.BoneInverses.at(b)), false, true);
        r.TagAxes.push_back(a);
    }
    // Done last because the vertices and tags above need the unmirrored positions. The matrices
    // and inverses are returned unmirrored.
    for (TVector& p : r.BonePositions)
        p = Flip(p, false, true);
    return r;
}

// Returns before touching mdm or mdx when there is no frame; otherwise both are rebuilt from
// scratch.
bool ConvertMD3(const TMD3& md3, const std::string& name, TMDM& mdm, TMDX& mdx) {
    const THeader& h = md3.Header;
    if (h.NumFrames < 1) return false;

    mdx = TMDX();
    NameToArray("models/test/" + name + ".mdx", mdx.Header.Name);
    mdx.Bones = {Bone("root", -1, 0), Bone("hinge", 0, 8), Bone("tip", 1, 4)};
    for (int f = 0; f < 3; ++f) {
        TMDXFrame fr = Frame(mdx.Bones.size());
        const TMD3Frame& src = h.Frames[0];
        fr.BoundsMin = src.BoundsMin;
        fr.BoundsMax = src.BoundsMax;
        fr.LocalOrigin = src.LocalOrigin;
        fr.Radius = src.Radius;
        // The root keeps zero angles while the other two bones bend more or less with f. The
        // hinge's first offset angle is 22.5, 45 and 67.5 degrees in frames 0, 1 and 2.
        fr.Bones[1] = {{I16(2000 + 3000 * f), I16(-1500), I16(3000 - 1000 * f), 0},
                       {I16(4096 * (f + 1)), I16(-2048)}};
        fr.Bones[2] = {{I16(-1000), I16(500 + 4000 * f), I16(700), 0}, {0, I16(8192 - 2000 * f)}};
        mdx.Frames.push_back(std::move(fr));
    }
    mdx.Header.NumFrames = 3;
    mdx.Header.NumBones = 3;

    std::vector<TVector> positions;
    std::vector<TMatrix> matrices, inverses;
    // Frame 0 is the pose to be undone, so its bones must be known before any offset or direction
    // is computed.
    ReferenceBones(mdx, 0, positions, matrices, inverses);
    // Where a point must lie before the final z mirror to end at target, as the offset from bone b (y
    // negated).
    const auto offsetFor = [&](const TVector& target, std::size_t b) {
        // Reverses ReferencePose step by step: undo the z mirror, subtract the bone position,
        // multiply by the matrix whose inverse the pose uses, then undo the y negation.
        const TVector local = TransformPoint(VectorSub(Flip(target, false, true), positions[b]), matrices[b]);
        return Flip(local, true, false);
    };
    // A direction (normal or axis row) that bone b turns into target before the mirror, with the given
    // matrix.
    const auto directionFor = [&](const TVector& target, const TMatrix& undo) {
        return TransformPoint(Flip(target, false, true), undo);
    };
    const std::vector<std::uint32_t> chain[3] = {{0}, {0, 1}, {0, 1, 2}};

    mdm = TMDM();
    NameToArray("models/test/" + name + ".mdm", mdm.Header.Name);
    for (const TSurface& src : h.Surfaces) {
        TMDMSurface s;
        s.Ident = 9;
        std::memcpy(s.Name, src.Name, sizeof s.Name);
        if (!src.Shaders.empty()) std::memcpy(s.Shader, src.Shaders[0].Name, sizeof s.Shader);
        const auto verts = static_cast<std::size_t>(src.NumVerts);
        for (std::size_t v = 0; v < verts; ++v) {
            const TMD3Vertex& mv = src.Vertices[v];
            // MD3 positions are fixed-point in 1/64 units, so a stored 96 means 1.5.
            const TVector pos = {mv.X / 64.0f, mv.Y / 64.0f, mv.Z / 64.0f};
            const std::size_t b = v % 3;
            // The extra y flip belongs to normals only, since ReferencePose negates their y before
            // rotating. T is turned upside down, so 0.25 becomes 0.75.
            s.Vertices.push_back(Vertex(Flip(directionFor(DecodeNormal(mv.Normal), matrices[b]), true, false),
                                        src.TexCoords[v].S, 1.0f - src.TexCoords[v].T,
                                        {Weight(static_cast<std::int32_t>(b), 1.0f, offsetFor(pos, b))}));
        }
        for (const TMD3Triangle& t : src.Triangles)
            s.Triangles.push_back(
                {{static_cast<std::uint32_t>(t.Indexes[0]), static_cast<std::uint32_t>(t.Indexes[1]),
                  static_cast<std::uint32_t>(t.Indexes[2])}});
        // Vertices go to bones 0, 1, 2 in turn, so three or more use the whole chain, two use
        // bones 0 and 1, and one uses bone 0. A surface without vertices still gets the reference
        // to bone 0.
        s.BoneRefs = verts >= 3 ? std::vector<std::uint32_t>{0, 1, 2} : chain[verts > 0 ? verts - 1 : 0];
        s.MinLOD = src.NumVerts;
        mdm.Surfaces.push_back(std::move(s));
    }
    for (int t = 0; t < h.NumTags; ++t) {
        const TMD3Tag& src = h.Tags[static_cast<std::size_t>(t)];
        const std::size_t b = static_cast<std::size_t>(t) % 3;
        TAxis axis;
        for (int k = 0; k < 3; ++k)
            axis.Rows[k] = directionFor(src.Axis.Rows[k], matrices[b]);
        mdm.Tags.push_back(Tag(ArrayToName(src.Name).c_str(), static_cast<std::int32_t>(b),
                               offsetFor(src.Origin, b), axis, chain[b]));
    }
    SetCounts(mdm);
    // The second condition stops at the end of the LOD table when the MD3 has more surfaces than
    // it has entries.
    for (std::size_t i = 0; i < mdm.Surfaces.size() && i < mdm.LOD.size(); ++i)
        mdm.LOD[i] = {mdm.Surfaces[i].NumVerts, mdm.Surfaces[i].NumVerts};

    // The bent frames get the bounds and radius of their own pose.
    for (std::uint32_t f = 1; f < mdx.Frames.size(); ++f) {
        TMDXFrame& fr = mdx.Frames[f];
        bool first = true;
        fr.Radius = 0;
        // The pose does not read bounds or radius, so they can be overwritten while it is
        // recomputed for each surface. The range binds to a member of the returned object, which
        // keeps that object alive through the loop.
        for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s)
            for (const TVector& p : ReferencePose(mdm, mdx, f, s).Vertices) {
                // The first vertex seeds both bounds, so the values copied from the MD3 do not
                // widen them. With no vertices at all those copied bounds remain and the radius is
                // 0.
                if (first) fr.BoundsMin = fr.BoundsMax = p;
                first = false;
                fr.BoundsMin = {std::min(fr.BoundsMin.X, p.X), std::min(fr.BoundsMin.Y, p.Y),
                                std::min(fr.BoundsMin.Z, p.Z)};
                fr.BoundsMax = {std::max(fr.BoundsMax.X, p.X), std::max(fr.BoundsMax.Y, p.Y),
                                std::max(fr.BoundsMax.Z, p.Z)};
                // The radius is measured from the model's origin, not from LocalOrigin.
                fr.Radius = std::max(fr.Radius, VectorLength(p));
            }
    }
    return true;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> FixtureFiles() {
    const auto text = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    const std::string header = "\t\t// <animation name>\t<first frame> <length> <looping> <fps> <move speed> "
                               "<transition> <reversed>\r\n\r\n";
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;

    // The animation table below plays frame 0, then two frames from frame 1, so it relies on
    // MakeSkeleton's default of three frames.
    TMDM mesh = MakeMesh();
    TMDX skeleton = MakeSkeleton();
    files.emplace_back("skeleton.mdm", mesh.SaveToMemory());
    files.emplace_back("skeleton.mdx", skeleton.SaveToMemory());
    files.emplace_back("skeleton.mds", mdstest::MDSBytes(mdstest::MakeMDS()));
    files.emplace_back("skeleton.aninc",
                       text(header + "\t\tstand\t\t0\t1\t0\t20\t0\t0\t0\r\n"
                                     "\t\tbend\t\t1\t2\t2\t10\t0\t0\t0 // both bent frames\r\n"));

    TMD3 md3;
    if (!md3.LoadFromFile(testsupport::Fixture("md3/v_mp34.md3"))) throw std::runtime_error("md3/v_mp34.md3");
    TMDM mdm;
    TMDX mdx;
    ConvertMD3(md3, "v_mp34", mdm, mdx);
    files.emplace_back("v_mp34.mdm", mdm.SaveToMemory());
    files.emplace_back("v_mp34.mdx", mdx.SaveToMemory());
    // The fold animation covers frames 0 to 2, exactly the three that ConvertMD3 makes.
    files.emplace_back("v_mp34.aninc", text(header + "\t\trest\t\t0\t1\t0\t20\t0\t0\t0\r\n"
                                                     "\t\tfold\t\t0\t3\t3\t15\t0\t0\t0\r\n"));
    return files;
}

} // namespace skeltest
