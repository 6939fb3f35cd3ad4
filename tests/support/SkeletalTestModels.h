// Synthetic skeletal models for the tests, a reference pose computed straight from the formulas, and the
// generator of the committed fixtures in tests/fixtures/mdm.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"

using namespace tarvel;

namespace skeltest {

// Four bones: 0 "root" (parent -1, distance 5), 1 "spine" (parent 0, distance 10), 2 "head" (parent 1,
// distance 4), 3 "arm" (parent 1, distance 6). Frame 0 has all angles zero; later frames bend every bone
// (frame f: angle k of bone b = 1000 * f * (b + 1) + 300 * k, offset angles 2000 * f and -1500 * f).
TMDX MakeSkeleton(std::uint32_t frames = 3);

// One surface "body" (shader "textures/test/body") on that skeleton: vertex 0 one weight on bone 0, vertex 1
// one weight on bone 2, vertex 2 two weights (0.25 on bone 1, 0.75 on bone 3), vertex 3 no weight, vertex 4
// three weights; two triangles; a second surface "empty" without vertices. Tags "tag_head" on bone 2 and
// "tag_arm" on bone 3, with bone references to the chain from the root.
TMDM MakeMesh();

// A model of the given shape for the limit tests: every vertex has one weight on bone 0; triangle t is
// (t, t+1, t+2) modulo the vertex count (vertices >= 1 when triangles > 0).
TMDM MakeShaped(std::uint32_t surfaces, std::uint32_t tags, std::uint32_t vertices, std::uint32_t triangles);

// Frame 0 of an MD3 as a skinned mesh: a three-bone skeleton (root, "hinge" at distance 8, "tip" at distance
// 4) whose frame 0 is bent, each vertex weighted to one bone (vertex v to bone v % 3), each tag hung on bone
// t % 3; offsets, normals and tag axes chosen so that posing frame 0 gives back the MD3's positions, normals
// and tags. Frames 1 and 2 bend the skeleton further. False when the MD3 has no frame.
bool ConvertMD3(const TMD3& md3, const std::string& name, TMDM& mdm, TMDX& mdx);

// Bone positions and matrices of a frame computed directly from the formulas (unmirrored).
void ReferenceBones(const TMDX& mdx, std::uint32_t frame, std::vector<TVector>& positions,
                    std::vector<TMatrix>& matrices, std::vector<TMatrix>& inverses);

// The whole pose computed with the plain vector functions, step by step; for comparison with PoseFrame.
struct TReferencePose {
    std::vector<TVector> BonePositions, Vertices, Normals, TagOrigins;
    std::vector<TMatrix> BoneMatrices, BoneInverses;
    std::vector<TAxis> TagAxes;
};
TReferencePose ReferencePose(const TMDM& mdm, const TMDX& mdx, std::uint32_t frame, std::size_t surface);

// The files of tests/fixtures/mdm (name, bytes), made from the generator above (the MDS from
// mdstest::MakeMDS) and md3/v_mp34.md3.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> FixtureFiles();

} // namespace skeltest
