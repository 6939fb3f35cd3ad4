/*
 * Renders the placed model into the back buffer in two passes and packs both readings into one
 * BGRA image. The first pass yields the alpha, the second the colours. Both go through the same
 * clearing and drawing helper, and only the second is presented.
 */
#include "render/uScreenshot.h"

#include <GL/gl.h>

#include "render/uOpenGL.h"

namespace tarvel {

namespace {

void DrawOnBlack(TOGL& gl, const TViewScene& scene, TViewState& state) {
    SetFrameState();
    glColor3f(0.0f, 0.0f, 0.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawPlacedModel(gl, scene, state);
    glFlush();
}

void ScaleColours(float scale) {
    glPixelTransferf(GL_RED_SCALE, scale);
    glPixelTransferf(GL_GREEN_SCALE, scale);
    glPixelTransferf(GL_BLUE_SCALE, scale);
}

} // namespace

bool CaptureScreenshot(TOGL& gl, const TViewScene& scene, TViewState& state, TScreenshotPixels& shot) {
    // The shot is filled only after both readings, so a false return leaves the caller's pixels as
    // they were.
    if (!scene.ViewPageActive || !gl.IsActive() || !gl.MakeCurrent()) return false;
    const std::int32_t w = gl.ViewWidth;
    const std::int32_t h = gl.ViewHeight;
    if (w <= 0 || h <= 0) return false;
    const auto count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> mask(count);
    std::vector<std::uint8_t> colour(count * 3);

    glReadBuffer(GL_BACK);
    // Rows are read without padding: at width 5 a colour row takes 15 bytes, while the default
    // alignment of 4 would step 16 and outgrow the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);

    TViewScene pass = scene;
    pass.MaskMode = true;
    pass.Lighting = false;
    DrawOnBlack(gl, pass, state);
    ScaleColours(10.0f);
    glReadPixels(0, 0, w, h, GL_LUMINANCE, GL_UNSIGNED_BYTE, mask.data());
    // The scale is context state and would also brighten the colour reading below.
    ScaleColours(1.0f);

    pass.MaskMode = false;
    pass.Lighting = scene.Lighting;
    DrawOnBlack(gl, pass, state);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, colour.data());
    gl.PresentFrame();

    shot.Width = w;
    shot.Height = h;
    shot.Bgra.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        shot.Bgra[i * 4 + 0] = colour[i * 3 + 2];
        shot.Bgra[i * 4 + 1] = colour[i * 3 + 1];
        shot.Bgra[i * 4 + 2] = colour[i * 3 + 0];
        shot.Bgra[i * 4 + 3] = mask[i];
    }
    return true;
}

} // namespace tarvel
