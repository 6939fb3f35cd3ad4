// Drawing of a skeletal player model: the mesh posed by the current frame of its animation with the shader
// stages of each surface, then the skeleton and the posed tags over it; or, with level of detail shown, each
// surface reduced to its kept vertex count in plain white.
#pragma once

#include <cstdint>

namespace tarvel {

class TOGL;
class TMDM;
class TMDX;
struct TPose;
struct TViewScene;
struct TViewState;

// Draws the scene's MDM posed (into the scene's Pose) by its MDX at the current frame (a frame beyond the
// animation is drawn as its last frame). Nothing is drawn while the animation has no bones or no frames, and
// nothing unless the view page and the context are active. Returns the number of stage batches drawn.
std::int32_t DrawMDM(TOGL& gl, const TViewScene& scene);

// One surface reduced to kept vertices at that frame: every triangle through the collapse map, white, with
// flat normals; triangles that collapsed are left out. The surface is posed into pose.
void DrawLOD(const TMDM& mdm, const TMDX& mdx, std::uint32_t frame, int surface, std::int64_t kept,
             TPose& pose);

// The pivot follows the chosen tag of a skeletal model: minus that tag's posed origin at the scene's current
// frame, or zero for "origin", no choice, or a choice beyond the model's tags.
void UpdateSkeletalPivot(const TViewScene& scene, TViewState& state);

} // namespace tarvel
