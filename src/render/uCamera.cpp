#include "render/uCamera.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include <GL/gl.h>
#include <GL/glu.h>

#include "math/uCalc.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "models/uPose.h"
#include "render/uDrawMD3.h"
#include "render/uDrawMDM.h"
#include "render/uOpenGL.h"

namespace tarvel {

void TCamera::Reset() {
    Position = {0.0f, 1.0f, 0.0f};
    ViewPoint = {0.0f, 1.0f, 1.0f};
    Up = {0.0f, 1.0f, 0.0f};
    SensitivityX = 0.1f;
    SensitivityY = 0.5f;
}

TVector TCamera::Forward() const {
    return VectorNormalize(VectorSub(ViewPoint, Position));
}

TVector TCamera::StrafePoint(float amount) const {
    return VectorAdd(Position, VectorScale(VectorCross(Up, Forward()), amount));
}

TVector TCamera::LiftPoint(float amount) const {
    const TVector f = Forward();
    return VectorAdd(Position, VectorScale(VectorCross(f, VectorCross(Up, f)), amount));
}

void TCamera::Orbit(const TVector& angles) {
    Position = VectorAdd(ViewPoint, RotateOffset(VectorSub(Position, ViewPoint), ZeroVector(), angles));
}

namespace {

struct TBounds {
    TVector Min{FLT_MAX, FLT_MAX, FLT_MAX};
    TVector Max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool Empty = true;

    void Add(float x, float y, float z) {
        Min = {std::min(Min.X, x), std::min(Min.Y, y), std::min(Min.Z, z)};
        Max = {std::max(Max.X, x), std::max(Max.Y, y), std::max(Max.Z, z)};
        Empty = false;
    }
};

// The bounding box of frame 0; false when the model has no frames.
bool FrameZeroBounds(const TViewScene& scene, TBounds& box) {
    if (scene.ModelKind == mkMD3) {
        if (!scene.MD3 || scene.MD3->Header.NumFrames < 1) return false;
        for (const TSurface& s : scene.MD3->Header.Surfaces) {
            const auto n = std::min(static_cast<std::size_t>(std::max(s.NumVerts, 0)), s.Vertices.size());
            for (std::size_t i = 0; i < n; ++i) {
                const TMD3Vertex& v = s.Vertices[i];
                box.Add(v.X / 64.0f, v.Y / 64.0f, v.Z / 64.0f);
            }
        }
        return true;
    }
    if (IsSkeletal(scene.ModelKind)) {
        if (!scene.MDM || !scene.MDX || scene.MDX->Header.NumFrames < 1 || scene.MDX->Frames.empty())
            return false;
        for (std::size_t s = 0; s < scene.MDM->Surfaces.size(); ++s) {
            PoseFrame(*scene.MDM, *scene.MDX, 0, static_cast<int>(s), scene.Pose);
            for (const TVector& v : scene.Pose.PosedVertices)
                box.Add(v.X, v.Y, v.Z);
        }
        return true;
    }
    return false;
}

} // namespace

bool FitView(const TViewScene& scene, TViewState& state, TCamera& camera) {
    TBounds box;
    if (!FrameZeroBounds(scene, box) || box.Empty) return false;
    const TVector size = VectorSub(box.Max, box.Min);
    float largest = size.X;
    if (size.Y > largest) largest = size.Y;
    if (size.Z > largest) largest = size.Z;
    const double distance =
        std::tan(60.0 * static_cast<double>(DegToRad) / 2.0) * (static_cast<double>(largest) * 2.0);
    // Posed vertices can be anything; a distance that is no number leaves the view as it is.
    if (!(distance >= 0.0) || distance > static_cast<double>(INT_MAX)) return false;

    state.BoundsCentre = VectorAdd(box.Min, VectorScale(size, 0.5f));
    state.PivotOffset = VectorScale(state.BoundsCentre, -1.0f);
    state.ModelRotation = ZeroVector();
    state.ModelPosition = ZeroVector();
    state.CameraDistance = static_cast<std::int32_t>(std::nearbyint(distance)); // ties to even
    camera.Position = {0.0f, 0.0f, static_cast<float>(state.CameraDistance)};
    return true;
}

bool ResetView(const TViewScene& scene, TViewState& state, TCamera& camera) {
    if (scene.LockView) return false;
    state.ModelRotation = {90.0f, 0.0f, 0.0f};
    state.ModelPosition = ZeroVector();
    state.PivotOffset = ZeroVector();
    camera.ViewPoint = ZeroVector();
    return FitView(scene, state, camera);
}

bool ViewMouseMove(const TViewScene& scene, TViewState& state, TCamera& camera, std::int32_t x,
                   std::int32_t y, const TMouseInput& input) {
    if (!scene.ViewPageActive || scene.LockView) return false;
    state.MouseDeltaX = static_cast<float>(x - state.LastMouseX) * 2.0f * camera.SensitivityX;
    state.MouseDeltaY = static_cast<float>(y - state.LastMouseY) * 2.0f * camera.SensitivityY;
    const float dx = state.MouseDeltaX;
    const float dy = state.MouseDeltaY;
    if (input.Left) {
        if (input.Shift) {
            const TVector d1 = VectorSub(camera.StrafePoint(-dx), camera.Position);
            const TVector d2 = VectorSub(camera.LiftPoint(-dy), camera.Position);
            state.ModelPosition = VectorAdd(state.ModelPosition, VectorAdd(d1, d2));
        } else if (input.Ctrl) {
            camera.Orbit({dy, dx, 0.0f});
        } else {
            state.ModelRotation = VectorAdd(state.ModelRotation, {dy, dx, 0.0f});
            camera.ViewPoint = ZeroVector();
        }
    } else if (input.Right) {
        state.ModelRotation = VectorAdd(state.ModelRotation, {0.0f, dx, -dy});
        camera.ViewPoint = ZeroVector();
    }
    state.LastMouseX = x;
    state.LastMouseY = y;
    return !scene.Playing;
}

bool ViewMouseWheel(const TViewScene& scene, TViewState& state, TCamera& camera, bool down, bool inside) {
    if (!inside || !scene.ViewPageActive || scene.LockView) return false;
    bool changed = false;
    if (down && state.CameraDistance < 5000) {
        state.CameraDistance += 5;
        changed = true;
    } else if (!down && state.CameraDistance > 10) {
        state.CameraDistance -= 5;
        changed = true;
    }
    if (changed) camera.Position = {0.0f, 0.0f, static_cast<float>(state.CameraDistance)};
    return changed;
}

void SetFrameState() {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
}

void DrawPlacedModel(TOGL& gl, const TViewScene& scene, TViewState& state) {
    const TCamera& c = gl.Camera;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(c.Position.X, c.Position.Y, c.Position.Z, c.ViewPoint.X, c.ViewPoint.Y, c.ViewPoint.Z, c.Up.X,
              c.Up.Y, c.Up.Z);
    glPushMatrix();
    // The lights are placed with an identity modelview: fixed relative to the viewer.
    glPushMatrix();
    glLoadIdentity();
    gl.SetupLights(scene.Lighting);
    glPopMatrix();

    glTranslatef(state.ModelPosition.X, state.ModelPosition.Y, state.ModelPosition.Z);
    glRotatef(state.ModelRotation.X, 1.0f, 0.0f, 0.0f);
    glRotatef(state.ModelRotation.Y, 0.0f, 1.0f, 0.0f);
    glRotatef(state.ModelRotation.Z, 0.0f, 0.0f, 1.0f);
    // The pivot of a skeletal model follows its animated tag.
    if (IsSkeletal(scene.ModelKind)) UpdateSkeletalPivot(scene, state);
    glTranslatef(state.PivotOffset.X, state.PivotOffset.Y, state.PivotOffset.Z);

    if (scene.ModelKind == mkMD3)
        DrawMD3(gl, scene);
    else if (IsSkeletal(scene.ModelKind))
        DrawMDM(gl, scene);
    glPopMatrix();
}

void DrawView(TOGL& gl, const TViewScene& scene, TViewState& state) {
    if (!scene.ViewPageActive || !gl.IsActive()) return;
    if (!gl.MakeCurrent()) return;
    SetFrameState();

    const bool sky = scene.SkyBoxShown && scene.SkyBoxShown();
    if (sky) {
        glClear(GL_DEPTH_BUFFER_BIT);
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.DrawGradient({0, 0, gl.ViewWidth, gl.ViewHeight}, scene.SkyTopColor, scene.SkyBottomColor);
        gl.ApplyProjection();
    }

    DrawPlacedModel(gl, scene, state);

    if (sky && scene.DrawSkyBox) scene.DrawSkyBox();
    glFlush();
    gl.PresentFrame();
}

} // namespace tarvel
