// A player model's skeleton as rigid bone placements, and the rest pose a skinned export binds its mesh to.
//
// The posing places every weight by its own offset from its bone; a skinned mesh (glTF, most engines) stores
// one bind position per vertex and moves it by the change of its bones' placements. The two agree exactly
// when every vertex's weighted offsets meet in one point under the bind placement. SolveRestPose looks for
// the bone placements under which they come closest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export/uRigid.h"
#include "math/u3DTypes.h"
#include "models/uMDM.h"
#include "models/uMDX.h"

namespace tarvel {

// Placements here are in the game's space: x forward, y to the model's left, z up, the model standing
// upright. PoseFrame's results are that space turned half round the x axis (a posed point p is (p.X, -p.Y,
// -p.Z) here; see GameSpace). A weight offset, a vertex normal and a tag offset are points in their bone's
// frame as stored: the point is placement.Apply(ToVec3(offset)).
inline TVec3 ToVec3(const TVector& v) {
    return {v.X, v.Y, v.Z};
}
// A point or direction as the posing stores it, in the game's space.
inline TVec3 GameSpace(const TVector& posed) {
    return {posed.X, -static_cast<double>(posed.Y), -static_cast<double>(posed.Z)};
}
// A tag axis row in its bone's frame: y negated. Tag axes whose rows form a rotation are mirrored there (the
// posing turns them by the bone without the y negation its offsets get).
inline TVec3 TagAxisInBone(const TVector& row) {
    return {row.X, -static_cast<double>(row.Y), row.Z};
}

// Where PoseFrame places every MDX bone at that frame, in the game's space (one per bone; the bones are posed
// with the mesh's tags, no surface). Empty when the frame is not below the frame count.
std::vector<TRigid> BonePlacements(const TMDM& mesh, const TMDX& animation, std::uint32_t frame);

// The weights of a vertex whose bone the skeleton has, as the posing uses them.
struct TBoneWeight {
    std::uint32_t Bone = 0;
    double Weight = 0.0;
    TVec3 Point; // the offset
};
std::vector<TBoneWeight> ValidWeights(const TMDMVertex& v, std::size_t boneCount);

struct TRestPose {
    std::vector<TRigid> Bones;                 // one per MDX bone
    std::vector<std::vector<TVec3>> Positions; // per surface, per vertex
    std::vector<std::vector<TVec3>> Normals;   // per surface, per vertex, of unit length
    double Disagreement = 0.0;                 // largest distance of a weight's placed offset from its vertex
    double StartDisagreement = 0.0;            // the same under the starting placements
    int Iterations = 0;
};

// Starting from the given placements (one per bone, e.g. BonePlacements of a frame), moves each bone so that
// the weighted offsets of the vertices it shares with other bones agree best (alternating least squares:
// every vertex at the weighted mean of its placed offsets, then every bone fitted rigidly to those means).
// A bone that no such vertex constrains keeps its starting placement. Vertex positions are the weighted means
// under the final placements; normals are turned by the same placements.
TRestPose SolveRestPose(const TMDM& mesh, const std::vector<TRigid>& start, int maxIterations = 200);

} // namespace tarvel
