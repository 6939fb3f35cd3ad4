// Model drawing: the stages of a surface's shader are bound to consecutive texture units and the surface's
// triangles are sent once per batch of at most MaxTextureUnits units. DrawMD3 draws the current MD3 frame
// with its tags; the binder is shared with the skeletal drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "math/u3DTypes.h"

namespace tarvel {

class TOGL;
class TShaders;
struct TShaderObj;
struct TViewScene;

class TStageBinder {
  public:
    // Sends a surface's triangles: for every corner Corner(normal, s, t), then glVertex3f.
    using TGeometry = std::function<void()>;

    // maxUnits below 1 (or a context without multitexture) binds unit 0 only.
    TStageBinder(TOGL& gl, std::int32_t maxUnits, bool maskMode);

    // Every unit: depth test on (less), no blend, no texture, no alpha test, no polygon offset, REPLACE; unit
    // 0 active at the end.
    void ResetTextureUnits();
    // Binds the shader's stages (shaderIndex outside shaders, or no shaders: a white surface) and draws the
    // geometry once per batch.
    void DrawSurface(TShaders* shaders, std::int32_t shaderIndex, const TGeometry& geometry);
    // Normal and texture coordinates of one corner for the units of the batch being drawn (none in mask
    // mode).
    void Corner(const TVector& normal, float s, float t) const;

    // Batches drawn so far.
    std::int32_t Batches() const { return Batches_; }

    // A stage that culls neither side sets the cull-face mode back to the back faces (MD3); a skeletal model
    // leaves the mode as it was.
    bool ResetCullMode = true;

  private:
    TOGL& GL_;
    std::int32_t MaxUnits_;
    bool MaskMode_;
    std::int32_t UnitsUsed_ = 0;
    bool BasePass_ = true;
    std::uint8_t BatchAlpha_ = 0;
    // The blend the last bound unit left set (it is the one the batch is drawn with).
    struct TBlend {
        bool On = false;
        std::int32_t Src = 0;
        std::int32_t Dst = 0;
    } BatchBlend_;
    TShaderObj* Shader_ = nullptr;
    // What each unit of the batch being bound holds: -1 the white base pass, otherwise a stage number.
    std::vector<std::int32_t> UnitStage_;
    // The units that receive the surface's texture coordinates while a batch is drawn.
    std::vector<std::int32_t> CoordUnits_;
    std::int32_t Batches_ = 0;

    void AddTextureUnit(std::int32_t stage, const TGeometry& geometry);
    void DrawSurfaceBatch(std::int32_t units, const TGeometry& geometry);
};

// Draws the scene's MD3 at its current frame, then (with ShowTags) the tags as red, green and blue axes and
// the origin as a yellow point over the model. Nothing unless the view page and the context are active.
// Returns the number of batches drawn.
std::int32_t DrawMD3(TOGL& gl, const TViewScene& scene);

} // namespace tarvel
