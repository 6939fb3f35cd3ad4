// The camera, the view state the window keeps (model rotation and position, pivot, camera distance), the
// scene a frame is drawn from, and the view operations: DrawView, ResetView, FitView and the mouse rules.
//
// The camera looks from a point on +Z at the origin with +Y up. The model is transformed in front of it:
// translated by ModelPosition, rotated by ModelRotation (X, then Y, then Z) and shifted by PivotOffset.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "math/u3DTypes.h"
#include "models/ModelKind.h"
#include "models/uPose.h"

namespace tarvel {

class TMD3;
class TShaders;
class TOGL;

class TCamera {
  public:
    TVector Position{0.0f, 1.0f, 0.0f};
    TVector ViewPoint{0.0f, 1.0f, 1.0f};
    TVector Up{0.0f, 1.0f, 0.0f};
    float SensitivityX = 0.1f;
    float SensitivityY = 0.5f;

    void Reset();
    TVector Forward() const;
    // Position moved sideways (along Up x Forward) by amount.
    TVector StrafePoint(float amount) const;
    // Position moved along the camera's own up direction by amount.
    TVector LiftPoint(float amount) const;
    // Turns Position about ViewPoint by the angles (degrees).
    void Orbit(const TVector& angles);
};

// Sky top and bottom colours of a fresh installation (packed 0x00BBGGRR).
constexpr TColor DefaultSkyTopColor = 13339492;
constexpr TColor DefaultSkyBottomColor = 15780518;

// Everything a frame is drawn from, filled by the window. Pointers are not owned.
struct TViewScene {
    // Nothing is drawn and the mouse does nothing unless the view page is the active page.
    bool ViewPageActive = true;
    TModelKind ModelKind = mkNone;
    TMD3* MD3 = nullptr;
    const TMDM* MDM = nullptr;
    const TMDX* MDX = nullptr;
    TShaders* Shaders = nullptr;
    // Optional: the shader object of each surface. When null (or shorter than the surface list) the index
    // stored in the surface (the MD3's first shader record) is used.
    const std::vector<std::int32_t>* SurfaceShaders = nullptr;
    // The frame drawn. A frame outside the model is drawn as the nearest frame that exists.
    std::int32_t CurrentFrame = 0;
    bool Lighting = true;      // "&Lighting"
    bool ShowTags = false;     // "Show Tags"
    bool ShowSkeleton = false; // "Show Skeleton"
    // LOD "Enabled": a skeletal model is drawn reduced, without stages, skeleton or tags.
    bool LODEnabled = false;
    // The pivot line chosen for a skeletal model: a tag index, or -1 (or beyond the tags) for the origin.
    std::int32_t SkeletalPivot = -1;
    bool LockView = false; // "Lock View"
    bool Playing = false;  // "Play": mouse motion does not draw (the playback timer does)
    // First pass of a screenshot with alpha: no normals, no texture coordinates.
    bool MaskMode = false;
    TColor SkyTopColor = DefaultSkyTopColor;
    TColor SkyBottomColor = DefaultSkyBottomColor;
    // Texture units the model drawing may use; 0 takes the context's MaxTextureUnits.
    std::int32_t TextureUnits = 0;

    // The sky box is drawn by its own module through these hooks (either may be empty).
    std::function<bool()> SkyBoxShown;
    std::function<void()> DrawSkyBox;

    // Not filled by the window: the pose of the skeletal model, worked out again for every surface drawn.
    // Kept with the scene so that drawing frame after frame reuses its storage.
    mutable TPose Pose;
};

// The view state the window keeps.
struct TViewState {
    std::int32_t LastMouseX = 0;
    std::int32_t LastMouseY = 0;
    float MouseDeltaX = 0.0f;
    float MouseDeltaY = 0.0f;
    TVector ModelRotation;
    TVector ModelPosition;
    TVector PivotOffset;
    std::int32_t CameraDistance = 500;
    TVector BoundsCentre;
};

// Mouse buttons and keys held during a motion event.
struct TMouseInput {
    bool Left = false;
    bool Right = false;
    bool Shift = false;
    bool Ctrl = false;
};

// Fits the camera to frame 0 of the current model: pivot at the bounding-box centre, rotation and position
// zero, camera distance from the largest side. False (and nothing changed) for no model, no frames or no
// vertices. The caller draws when it returns true.
bool FitView(const TViewScene& scene, TViewState& state, TCamera& camera);
// Unless the view is locked: rotation (90, 0, 0), position and pivot zero, camera looking at the origin, then
// FitView. True when the caller should draw (that is, when FitView fitted).
bool ResetView(const TViewScene& scene, TViewState& state, TCamera& camera);
// Mouse motion over the view at (x, y) client pixels. True when the caller should draw.
bool ViewMouseMove(const TViewScene& scene, TViewState& state, TCamera& camera, std::int32_t x,
                   std::int32_t y, const TMouseInput& input);
// One wheel step (down: away from the model). inside: the pointer lies strictly inside the view. True when
// the distance changed: the caller draws and marks the event handled.
bool ViewMouseWheel(const TViewScene& scene, TViewState& state, TCamera& camera, bool down, bool inside);

// Draws one frame of the scene into the context and presents it.
void DrawView(TOGL& gl, const TViewScene& scene, TViewState& state);
// The parts of a frame, for passes that draw the model on another background (the screenshot). The context
// must be current.
// Depth test (less), clockwise front faces with back faces culled, no texturing, no alpha test.
void SetFrameState();
// The camera's look-at, the lights fixed to the viewer, the model transform with the pivot, and the model of
// the scene's kind. The modelview matrix is left holding the look-at.
void DrawPlacedModel(TOGL& gl, const TViewScene& scene, TViewState& state);

} // namespace tarvel
