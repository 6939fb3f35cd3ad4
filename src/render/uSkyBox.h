// The sky box: six pictures on a box around the eye, drawn after the model so that the model stays in front
// of it. The box is twice as wide as it is tall; the four sides are split at the eye's height, each half
// taking its half of the side picture. The faces are looked up without extension in the texture search
// folders (the program's "textures/BG/" folder supplies the default "sky").
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "math/u3DTypes.h"
#include "render/uSkyFaces.h"
#include "render/uTexture.h"

namespace tarvel {

class TOGL;
class TCamera;

// The geometry of the box, as compiled into its display list.
struct TSkyQuad {
    TSkyFace Face;
    std::array<std::uint8_t, 4> Corners; // vertex indices
    TVector Normal;
    std::array<std::array<float, 2>, 4> TexCoords; // (s, t) per corner
};
inline constexpr float SkyHalfWidth = 20000.0f / 7.0f;
inline constexpr float SkyHalfHeight = 10000.0f / 7.0f;
extern const std::array<TVector, 12> SkyVertices;
extern const std::array<TSkyQuad, 10> SkyQuads;

class TSkyBox {
  public:
    TOGL& Context;
    bool Enabled = false;
    std::array<TTexture, 6> Faces;
    std::uint32_t DisplayList = 0;

    explicit TSkyBox(TOGL& context) : Context(context) {}
    ~TSkyBox();
    TSkyBox(const TSkyBox&) = delete;
    TSkyBox& operator=(const TSkyBox&) = delete;

    void SetEnabled(bool on) { Enabled = on; }
    // Shown: switched on and built.
    bool Shown() const { return Enabled && DisplayList != 0; }
    // Loads the faces base + "Left" ... base + "Back" (gamma 1) and compiles the box. Only with an active
    // context. A face that cannot be loaded releases everything, switches the box off and gives false.
    bool LoadSky(const std::string& base);
    // Deletes the display list and the face textures and empties the face names.
    void ReleaseSky();
    // When shown: the box centred on the camera's position (the modelview holds the camera's look-at).
    void DrawSky(const TCamera& camera) const;

  private:
    void CompileList();
};

} // namespace tarvel
