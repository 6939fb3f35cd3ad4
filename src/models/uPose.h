// Posing of a skeletal model: one MDX frame gives every bone a position and a rotation, and every vertex of
// an MDM surface becomes the weighted sum of its offsets carried by its bones.
#pragma once

#include <cstdint>
#include <vector>

#include "math/u3DTypes.h"
#include "models/uMDM.h"
#include "models/uMDX.h"

namespace tarvel {

// What posing one frame gives. The caller keeps it and hands it to every PoseFrame call: the arrays keep
// their storage between calls, so posing frame after frame (the view does so for every surface it draws)
// allocates nothing while the counts stay.
struct TPose {
    std::vector<TVector> BonePositions; // one per MDX bone
    std::vector<TMatrix> BoneMatrices;  // one per MDX bone: the bone's rotation
    std::vector<TMatrix> BoneInverses;  // one per MDX bone: the inverse of that rotation
    std::vector<TVector> PosedVertices; // one per vertex of the surface posed
    std::vector<TVector> PosedNormals;  // one per vertex of the surface posed
    std::vector<TVector> TagOrigins;    // one per MDM tag
    std::vector<TAxis> TagAxes;         // one per MDM tag
};

// Fills the pose of the model for that frame: BonePositions, BoneMatrices and BoneInverses (one per MDX
// bone), PosedVertices and PosedNormals (one per vertex of the surface; normals are turned like the offsets,
// without the move, and are weighted sums, not normalised), TagOrigins and TagAxes (one per MDM tag). The
// results are mirrored in z. Nothing at all is computed when the frame index is not below the frame count:
// the pose keeps its previous contents. The model itself is only read.
//
// Data that does not fit together never leads outside an array: a surface index outside the model poses the
// bones and tags and leaves no vertices; a weight whose bone is not in the bone list adds nothing; a tag
// whose bone is not in the list is posed as if its bone sat at the origin unrotated; a bone whose parent is
// not in the list, or comes after it in the list, is placed like a root; a frame holding fewer compressed
// bones than the list reads zero angles for the rest.
void PoseFrame(const TMDM& model, const TMDX& animation, std::uint32_t frame, int surface, TPose& pose);

} // namespace tarvel
