// Camera, fitting and mouse rules: plain arithmetic, no drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "RenderTestSupport.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "math/uCalc.h"
#include "render/uCamera.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace rendertest;
using testsupport::RsqrtTolerance;

namespace {

// A cube spanning lo..hi on every axis, as eight vertices of one surface (no triangles needed for fitting).
TMD3 Cube(float lo, float hi, int frames = 1) {
    TMD3 m = Quad(1.0f, -1, frames);
    TSurface& s = m.Header.Surfaces[0];
    s.Vertices.clear();
    s.NumVerts = 8;
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < 8; ++i)
            s.Vertices.push_back(TMD3Vertex{static_cast<std::int16_t>(((i & 1) ? hi : lo) * 64),
                                            static_cast<std::int16_t>(((i & 2) ? hi : lo) * 64),
                                            static_cast<std::int16_t>(((i & 4) ? hi : lo) * 64), 0});
    s.TexCoords.resize(8);
    s.Triangles.clear();
    s.NumTriangles = 0;
    return m;
}

void ExpectVector(const TVector& v, float x, float y, float z, float tol = 1e-3f) {
    EXPECT_NEAR(v.X, x, tol);
    EXPECT_NEAR(v.Y, y, tol);
    EXPECT_NEAR(v.Z, z, tol);
}

struct Fit {
    TViewScene Scene;
    TViewState State;
    TCamera Camera;
    TMD3 Model;
    explicit Fit(TMD3 m) : Model(std::move(m)) {
        Scene.ModelKind = mkMD3;
        Scene.MD3 = &Model;
        Camera.Position = {0, 0, 500};
        Camera.ViewPoint = {0, 0, 0};
    }
};

TEST(Camera, Operations) {
    TCamera c;
    c.Reset();
    ExpectVector(c.Position, 0, 1, 0);
    ExpectVector(c.ViewPoint, 0, 1, 1);
    // Forward is normalised with the processor's estimate: a strafe takes its error once, a lift (Forward
    // twice in its cross products) twice, on the distance moved.
    ExpectVector(c.Forward(), 0, 0, 1, RsqrtTolerance(1.0f));
    c.Position = {0, 0, 100};
    c.ViewPoint = {0, 0, 0};
    ExpectVector(c.Forward(), 0, 0, -1, RsqrtTolerance(1.0f));
    // Up x Forward points to -X for a camera on +Z; the lift direction is +Y.
    ExpectVector(c.StrafePoint(2), -2, 0, 100, RsqrtTolerance(2.0f));
    ExpectVector(c.LiftPoint(3), 0, 3, 100, RsqrtTolerance(3.0f, 2));
    // A quarter turn about Y takes the eye from +Z onto the X axis, at the same distance.
    c.Orbit({0, 90, 0});
    EXPECT_NEAR(std::fabs(c.Position.X), 100.0f, 1e-3f);
    EXPECT_NEAR(c.Position.Y, 0.0f, 1e-3f);
    EXPECT_NEAR(c.Position.Z, 0.0f, 1e-3f);
}

TEST(Camera, FitViewNumbers) {
    {
        Fit f(Cube(-32, 32));
        f.State.ModelRotation = {90, 0, 0};
        ASSERT_TRUE(FitView(f.Scene, f.State, f.Camera));
        EXPECT_EQ(f.State.CameraDistance, 74); // tan 30 * 128 = 73.9
        ExpectVector(f.State.BoundsCentre, 0, 0, 0);
        ExpectVector(f.State.ModelRotation, 0, 0, 0);
        ExpectVector(f.Camera.Position, 0, 0, 74);
    }
    {
        Fit f(Cube(10, 30));
        f.State.ModelPosition = {5, 5, 5};
        ASSERT_TRUE(FitView(f.Scene, f.State, f.Camera));
        ExpectVector(f.State.BoundsCentre, 20, 20, 20);
        ExpectVector(f.State.PivotOffset, -20, -20, -20);
        ExpectVector(f.State.ModelPosition, 0, 0, 0);
        EXPECT_EQ(f.State.CameraDistance, 23); // 1.1547 * 20 = 23.09
    }
    {
        // Only frame 0 counts.
        Fit f(Cube(-8, 8, 2));
        for (std::size_t i = 8; i < 16; ++i)
            f.Model.Header.Surfaces[0].Vertices[i].X = 64 * 100;
        ASSERT_TRUE(FitView(f.Scene, f.State, f.Camera));
        EXPECT_EQ(f.State.CameraDistance, 18); // 1.1547 * 16 = 18.48
    }
    {
        // The flat quad: the largest side decides.
        Fit f(Quad(32));
        ASSERT_TRUE(FitView(f.Scene, f.State, f.Camera));
        EXPECT_EQ(f.State.CameraDistance, 74);
    }
}

TEST(Camera, FitViewLeavesTheViewAlone) {
    // No frames.
    Fit noFrames(Cube(-32, 32));
    noFrames.Model.Header.NumFrames = 0;
    ASSERT_FALSE(ResetView(noFrames.Scene, noFrames.State, noFrames.Camera));
    ExpectVector(noFrames.State.ModelRotation, 90, 0, 0); // ResetView's rotation stays
    ExpectVector(noFrames.Camera.Position, 0, 0, 500);
    EXPECT_EQ(noFrames.State.CameraDistance, 500);

    // Surfaces without vertices.
    Fit empty(Cube(-32, 32));
    empty.Model.Header.Surfaces[0].NumVerts = 0;
    empty.Model.Header.Surfaces[0].Vertices.clear();
    empty.State.PivotOffset = {1, 2, 3};
    EXPECT_FALSE(FitView(empty.Scene, empty.State, empty.Camera));
    ExpectVector(empty.State.PivotOffset, 1, 2, 3);
    EXPECT_EQ(empty.State.CameraDistance, 500);

    // No model.
    Fit none(Cube(-1, 1));
    none.Scene.ModelKind = mkNone;
    EXPECT_FALSE(FitView(none.Scene, none.State, none.Camera));

    // A skeletal kind without an animation.
    TMDM mdm;
    TMDX mdx;
    Fit skeletal(Cube(-1, 1));
    skeletal.Scene.ModelKind = mkMDM;
    skeletal.Scene.MDM = &mdm;
    skeletal.Scene.MDX = &mdx;
    EXPECT_FALSE(FitView(skeletal.Scene, skeletal.State, skeletal.Camera));
}

TEST(Camera, ResetAndLock) {
    Fit f(Cube(-32, 32));
    f.State.ModelPosition = {1, 2, 3};
    f.Camera.ViewPoint = {4, 5, 6};
    f.Scene.LockView = true;
    EXPECT_FALSE(ResetView(f.Scene, f.State, f.Camera));
    ExpectVector(f.State.ModelPosition, 1, 2, 3);
    ExpectVector(f.Camera.ViewPoint, 4, 5, 6);
    f.Scene.LockView = false;
    EXPECT_TRUE(ResetView(f.Scene, f.State, f.Camera));
    ExpectVector(f.State.ModelPosition, 0, 0, 0);
    ExpectVector(f.Camera.ViewPoint, 0, 0, 0);
    ExpectVector(f.State.ModelRotation, 0, 0, 0); // the fit replaces (90, 0, 0)
}

TEST(Camera, MouseRules) {
    TViewScene scene;
    TViewState st;
    TCamera cam;
    cam.Position = {0, 0, 100};
    cam.ViewPoint = {0, 0, 0};
    TMouseInput left;
    left.Left = true;

    // Plain left drag: 10 px right adds 2 degrees about Y, 10 px down 10 degrees about X.
    EXPECT_TRUE(ViewMouseMove(scene, st, cam, 0, 0, {}));
    EXPECT_TRUE(ViewMouseMove(scene, st, cam, 10, 0, left));
    ExpectVector(st.ModelRotation, 0, 2, 0);
    EXPECT_TRUE(ViewMouseMove(scene, st, cam, 10, 10, left));
    ExpectVector(st.ModelRotation, 10, 2, 0);

    // Right drag 10 px down subtracts 10 degrees about Z; 10 px right adds 2 about Y.
    TMouseInput right;
    right.Right = true;
    ViewMouseMove(scene, st, cam, 10, 20, right);
    ExpectVector(st.ModelRotation, 10, 2, -10);
    ViewMouseMove(scene, st, cam, 20, 20, right);
    ExpectVector(st.ModelRotation, 10, 4, -10);

    // Shift pans with the pointer: right and down for a drag right and down. The 2 units sideways are a
    // strafe, the 10 units down a lift: the estimate's error once and twice (see Camera.Operations).
    TMouseInput pan = left;
    pan.Shift = true;
    ViewMouseMove(scene, st, cam, 30, 30, pan);
    EXPECT_NEAR(st.ModelPosition.X, 2.0f, RsqrtTolerance(2.0f));
    EXPECT_NEAR(st.ModelPosition.Y, -10.0f, RsqrtTolerance(10.0f, 2));
    EXPECT_NEAR(st.ModelPosition.Z, 0.0f, RsqrtTolerance(10.0f, 2));
    ExpectVector(st.ModelRotation, 10, 4, -10);

    // Ctrl orbits the camera; the model stays.
    TMouseInput orbit = left;
    orbit.Ctrl = true;
    st.LastMouseX = 0;
    st.LastMouseY = 0;
    ViewMouseMove(scene, st, cam, 45, 0, orbit); // 9 degrees about Y
    EXPECT_NEAR(std::fabs(cam.Position.X), 100.0f * std::sin(9.0f * 3.14159265f / 180.0f), 1e-2f);
    EXPECT_NEAR(VectorLength(cam.Position), 100.0f, 1e-3f);
    ExpectVector(st.ModelRotation, 10, 4, -10);

    // No button: only the remembered position changes.
    ViewMouseMove(scene, st, cam, 70, 80, {});
    EXPECT_EQ(st.LastMouseX, 70);
    EXPECT_EQ(st.LastMouseY, 80);
    ExpectVector(st.ModelRotation, 10, 4, -10);

    // While playing the timer draws.
    scene.Playing = true;
    EXPECT_FALSE(ViewMouseMove(scene, st, cam, 71, 80, {}));
    EXPECT_EQ(st.LastMouseX, 71);

    // Locked or another page: nothing at all, not even the remembered position.
    scene.Playing = false;
    scene.LockView = true;
    EXPECT_FALSE(ViewMouseMove(scene, st, cam, 200, 200, left));
    EXPECT_EQ(st.LastMouseX, 71);
    ExpectVector(st.ModelRotation, 10, 4, -10);
    scene.LockView = false;
    scene.ViewPageActive = false;
    EXPECT_FALSE(ViewMouseMove(scene, st, cam, 200, 200, left));
    ExpectVector(st.ModelRotation, 10, 4, -10);
}

TEST(Camera, WheelBounds) {
    TViewScene scene;
    TViewState st;
    TCamera cam;
    cam.Position = {7, 7, 7};
    struct Case {
        std::int32_t From;
        bool Down;
        bool Inside;
        bool Changed;
        std::int32_t To;
    };
    for (const Case& c : {Case{4999, true, true, true, 5004}, Case{5000, true, true, false, 5000},
                          Case{11, false, true, true, 6}, Case{10, false, true, false, 10},
                          Case{500, true, false, false, 500}, Case{500, false, true, true, 495}}) {
        st.CameraDistance = c.From;
        EXPECT_EQ(ViewMouseWheel(scene, st, cam, c.Down, c.Inside), c.Changed) << c.From;
        EXPECT_EQ(st.CameraDistance, c.To);
        // A change puts the camera back on +Z (undoing an orbit).
        if (c.Changed) ExpectVector(cam.Position, 0, 0, static_cast<float>(c.To));
    }
    scene.LockView = true;
    st.CameraDistance = 500;
    EXPECT_FALSE(ViewMouseWheel(scene, st, cam, true, true));
    EXPECT_EQ(st.CameraDistance, 500);
}

} // namespace
