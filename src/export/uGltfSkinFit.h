// The skin of a player model's glTF export fitted to the posing (internal to src/export): each vertex's four
// joints and weights (for a vertex of more than four bones, the four that follow the posing best), its bind
// position fitted by least squares to the posed positions of the exported frames, and the largest distance
// the finished skin leaves from the posing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "export/uRigid.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "models/uPose.h"

namespace tarvel::gltf {

constexpr std::size_t WideSearchFrames = 256; // frames the bone choice of a wide vertex looks at
constexpr std::size_t WideSearchBones = 6;    // its strongest bones among which four are chosen

// Bones of a vertex with their weights: (weight, bone), strongest first.
using TBoneSet = std::vector<std::pair<double, std::uint32_t>>;

// A vertex with more than four bones: which four it keeps is chosen by how well they reproduce the posing.
struct TWideVertex {
    std::size_t Skinned = 0; // index into the skinned surfaces
    std::size_t Vertex = 0;
    TBoneSet Bones;
};

struct TSkinnedSurface {
    std::size_t Surface = 0;
    std::vector<std::uint32_t> Indices; // wound for glTF
    std::vector<float> Positions;       // bind positions as stored
    std::vector<std::uint16_t> Joints;  // 4 per vertex
    std::vector<float> Weights;         // 4 per vertex
};

// A vertex's bones as glTF keeps them: weights on one bone added up, the four strongest renormalised (a
// vertex without a usable weight is held by the first bone). More than four go to wide for ChooseFourBones.
void AddVertexWeights(const TMDMVertex& vertex, std::size_t boneCount, std::size_t skinnedIndex,
                      std::size_t v, TSkinnedSurface& ss, std::vector<TWideVertex>& wide);

// For every vertex with more than four bones, the four of its six strongest bones, and their weights, whose
// skinning comes closest to the posing (over at most WideSearchFrames of the exported frames); the four
// strongest, renormalised, unless others do better. Weights that end at zero leave their joint at 0. The
// surfaces are posed into pose. skinMatrices holds, per frame used, the skinning matrix of every joint in
// glTF's axes and scale.
void ChooseFourBones(const TMDM& mesh, const TMDX& animation, const std::vector<std::uint32_t>& usedFrames,
                     const std::vector<std::vector<TRigid>>& skinMatrices, double scale,
                     std::vector<TSkinnedSurface>& skinned, const std::vector<TWideVertex>& wide,
                     TPose& pose);

// Bind positions: the point whose skinned positions come closest to the posed ones over the exported frames
// (least squares: the skinned position is linear in the bind position). Where the weights' offsets agree that
// is the rest pose's point; a position stays where the frames do not determine one.
void FitBindPositions(const TMDM& mesh, const TMDX& animation, const std::vector<std::uint32_t>& usedFrames,
                      const std::vector<std::vector<TRigid>>& skinMatrices, double scale,
                      std::vector<TSkinnedSurface>& skinned, TPose& pose);

// How far the skinned vertices are from the posed ones at every exported frame: the largest distance in
// glTF's scale, infinity when a distance is not a finite number.
double LargestSkinDistance(const TMDM& mesh, const TMDX& animation,
                           const std::vector<std::uint32_t>& usedFrames,
                           const std::vector<std::vector<TRigid>>& skinMatrices, double scale,
                           const std::vector<TSkinnedSurface>& skinned, TPose& pose);

} // namespace tarvel::gltf
