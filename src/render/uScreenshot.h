// The screenshot of the view: the model drawn twice on black, once as a white silhouette that becomes the
// alpha mask and once as it looks, read back from the frame buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "render/uCamera.h"

namespace tarvel {

class TOGL;

struct TScreenshotPixels {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // Blue, green, red of the colour pass and the mask as alpha; the bottom row first.
    std::vector<std::uint8_t> Bgra;
};

// Only while the view page is active and the context active (false otherwise, nothing drawn). The mask
// pass: no lighting, no normals or texture coordinates, read as luminance with red, green and blue scaled
// by 10, so the background reads 0 and nearly every pixel of the model 255. The colour pass: the model as
// the view draws it, without background gradient or sky box. Each pass is read from the back buffer before
// anything is presented; the colour pass is then presented and stays on screen until the next frame.
bool CaptureScreenshot(TOGL& gl, const TViewScene& scene, TViewState& state, TScreenshotPixels& shot);

} // namespace tarvel
