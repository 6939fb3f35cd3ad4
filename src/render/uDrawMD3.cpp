#include "render/uDrawMD3.h"

#include <algorithm>

#include <GL/gl.h>

#include "models/uMD3.h"
#include "render/uCamera.h"
#include "render/uOpenGL.h"
#include "resources/uQ3Shaders.h"

namespace tarvel {

#ifndef GL_CLAMP
#define GL_CLAMP 0x2900
#endif

TStageBinder::TStageBinder(TOGL& gl, std::int32_t maxUnits, bool maskMode)
    : GL_(gl), MaxUnits_(std::max<std::int32_t>(1, gl.HasMultitexture() ? maxUnits : 1)),
      MaskMode_(maskMode) {
    UnitStage_.reserve(static_cast<std::size_t>(MaxUnits_));
    CoordUnits_.reserve(static_cast<std::size_t>(MaxUnits_));
}

void TStageBinder::ResetTextureUnits() {
    for (std::int32_t u = 0; u < MaxUnits_; ++u) {
        GL_.ActiveTexture(u);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
    GL_.ActiveTexture(0);
}

void TStageBinder::AddTextureUnit(std::int32_t stage, const TGeometry& geometry) {
    UnitStage_.push_back(stage);
    ++UnitsUsed_;
    if (UnitsUsed_ == MaxUnits_) {
        DrawSurfaceBatch(UnitsUsed_, geometry);
        ResetTextureUnits();
        UnitsUsed_ = 0;
        UnitStage_.clear();
    }
}

void TStageBinder::DrawSurface(TShaders* shaders, std::int32_t shaderIndex, const TGeometry& geometry) {
    Shader_ = shaders && shaders->ValidIndex(shaderIndex)
                  ? &shaders->Shaders[static_cast<std::size_t>(shaderIndex)]
                  : nullptr;
    UnitsUsed_ = 0;
    UnitStage_.clear();
    BatchAlpha_ = ShaderAlpha::None;
    ResetTextureUnits();

    // An alpha-tested stage with an alpha texture replaces the white base pass.
    BasePass_ = true;
    if (Shader_)
        for (const TShaderTexture& st : Shader_->Stages)
            if (st.AlphaFunc != ShaderAlpha::None && st.HasAlpha) BasePass_ = false;

    if (BasePass_) {
        GL_.ActiveTexture(0);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        glDepthFunc(GL_LESS);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        BatchBlend_ = {};
        AddTextureUnit(-1, geometry);
    }

    if (Shader_) {
        for (std::size_t i = 0; i < Shader_->Stages.size(); ++i) {
            TShaderTexture& st = Shader_->Stages[i];
            GL_.ActiveTexture(UnitsUsed_);
            glDisable(GL_BLEND);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_ALPHA_TEST);
            glDisable(GL_TEXTURE_GEN_S);
            glDisable(GL_TEXTURE_GEN_T);
            glDisable(GL_POLYGON_OFFSET_FILL);
            st.StageIndex = static_cast<std::int32_t>(i);
            BatchAlpha_ = st.AlphaFunc;
            if (UnitsUsed_ == 0) {
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
                glDepthFunc(GL_LESS);
            } else {
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, st.HasAlpha ? GL_DECAL : GL_MODULATE);
                glDepthFunc(GL_LEQUAL);
            }
            if (st.Cull == ShaderCull::Front) {
                glCullFace(GL_FRONT);
                glEnable(GL_CULL_FACE);
            } else if (st.Cull == ShaderCull::Back) {
                glCullFace(GL_BACK);
                glEnable(GL_CULL_FACE);
            } else {
                if (ResetCullMode) glCullFace(GL_BACK);
                glDisable(GL_CULL_FACE);
            }
            if (st.GLTexture != 0) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, st.GLTexture);
                const GLint wrap = st.Clamp ? GL_CLAMP : GL_REPEAT;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
                if (st.EnvironmentMap) {
                    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
                    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
                    glEnable(GL_TEXTURE_GEN_S);
                    glEnable(GL_TEXTURE_GEN_T);
                } else {
                    glDisable(GL_TEXTURE_GEN_S);
                    glDisable(GL_TEXTURE_GEN_T);
                }
                glEnable(GL_BLEND);
                glBlendFunc(static_cast<GLenum>(st.BlendSrc), static_cast<GLenum>(st.BlendDst));
                BatchBlend_ = {true, st.BlendSrc, st.BlendDst};
            } else {
                glDisable(GL_BLEND);
                glDisable(GL_TEXTURE_2D);
                BatchBlend_ = {};
            }
            AddTextureUnit(static_cast<std::int32_t>(i), geometry);
        }
    }
    if (UnitsUsed_ > 0) DrawSurfaceBatch(UnitsUsed_, geometry);
    ResetTextureUnits();
    UnitsUsed_ = 0;
    UnitStage_.clear();
}

void TStageBinder::DrawSurfaceBatch(std::int32_t units, const TGeometry& geometry) {
    // A batch that carries the white base pass and ends on a multiplying stage (a filter: what a plain
    // texture resolves to) has already multiplied the lit white by its texture environments; blending that
    // with the frame buffer as well would multiply the picture behind the model into the surface. Such a
    // batch is drawn opaque, as the base pass is. Other blends (additive glows, alpha blends) meet the
    // frame buffer as bound.
    if (!UnitStage_.empty() && UnitStage_.front() < 0 && BatchBlend_.On &&
        ((BatchBlend_.Src == ShaderBlend::DstColor && BatchBlend_.Dst == ShaderBlend::Zero) ||
         (BatchBlend_.Src == ShaderBlend::Zero && BatchBlend_.Dst == ShaderBlend::SrcColor)))
        glDisable(GL_BLEND);
    switch (BatchAlpha_) {
    case ShaderAlpha::GT0:
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.0f);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        break;
    case ShaderAlpha::LT128:
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_LESS, 0.5f);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        break;
    case ShaderAlpha::GE128:
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GEQUAL, 0.5f);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        break;
    default:
        glAlphaFunc(GL_GREATER, 0.0f);
        glDisable(GL_ALPHA_TEST);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        break;
    }
    // Each unit holding the base pass or a textured stage without coordinate generation gets the surface's
    // texture coordinates.
    CoordUnits_.clear();
    for (std::int32_t u = 0; u < units && static_cast<std::size_t>(u) < UnitStage_.size(); ++u) {
        const std::int32_t stage = UnitStage_[static_cast<std::size_t>(u)];
        if (stage < 0) {
            CoordUnits_.push_back(u);
            continue;
        }
        const TShaderTexture& st = Shader_->Stages[static_cast<std::size_t>(stage)];
        if (!st.EnvironmentMap && st.GLTexture != 0) CoordUnits_.push_back(u);
    }
    ++Batches_;
    geometry();
}

void TStageBinder::Corner(const TVector& normal, float s, float t) const {
    if (MaskMode_) return;
    glNormal3f(normal.X, normal.Y, normal.Z);
    for (const std::int32_t u : CoordUnits_)
        GL_.MultiTexCoord(u, s, t);
}

namespace {

void DrawTags(const TMD3& md3, std::int32_t frame) {
    const THeader& h = md3.Header;
    if (h.NumTags <= 0) return;
    const auto first = static_cast<std::size_t>(frame) * static_cast<std::size_t>(h.NumTags);
    for (std::size_t t = 0; t < static_cast<std::size_t>(h.NumTags); ++t) {
        if (first + t >= h.Tags.size()) break;
        const TMD3Tag& tag = h.Tags[first + t];
        const TVector& o = tag.Origin;
        glBegin(GL_LINES);
        static const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        for (int a = 0; a < 3; ++a) {
            const TVector& ax = tag.Axis.Rows[a];
            glColor3f(colours[a][0], colours[a][1], colours[a][2]);
            glVertex3f(o.X, o.Y, o.Z);
            glVertex3f(o.X + 10.0f * ax.X, o.Y + 10.0f * ax.Y, o.Z + 10.0f * ax.Z);
        }
        glEnd();
    }
}

} // namespace

std::int32_t DrawMD3(TOGL& gl, const TViewScene& scene) {
    if (!scene.ViewPageActive || !gl.IsActive() || !scene.MD3) return 0;
    const TMD3& md3 = *scene.MD3;
    const std::int32_t numFrames =
        std::min<std::int32_t>(md3.Header.NumFrames, static_cast<std::int32_t>(md3.Header.Frames.size()));
    // A frame number left over from a model with more frames is drawn as the last frame.
    const std::int32_t frame = numFrames > 0 ? std::clamp(scene.CurrentFrame, 0, numFrames - 1) : 0;
    const std::int32_t units = scene.TextureUnits > 0 ? scene.TextureUnits : gl.UsableTextureUnits();
    TStageBinder binder(gl, units, scene.MaskMode);

    for (std::size_t s = 0; numFrames > 0 && s < md3.Header.Surfaces.size(); ++s) {
        const TSurface& surf = md3.Header.Surfaces[s];
        std::int32_t index = surf.Shaders.empty() ? -1 : surf.Shaders[0].Index;
        if (scene.SurfaceShaders && s < scene.SurfaceShaders->size()) index = (*scene.SurfaceShaders)[s];

        const auto nv = static_cast<std::size_t>(std::max(surf.NumVerts, 0));
        const std::size_t base = static_cast<std::size_t>(frame) * nv;
        const bool geometryOk = base + nv <= surf.Vertices.size() && surf.TexCoords.size() >= nv;
        const TStageBinder::TGeometry geometry = [&] {
            if (!geometryOk) return;
            for (const TMD3Triangle& tri : surf.Triangles) {
                if (std::any_of(std::begin(tri.Indexes), std::end(tri.Indexes),
                                [nv](std::int32_t i) { return i < 0 || static_cast<std::size_t>(i) >= nv; }))
                    continue;
                glBegin(GL_TRIANGLES);
                for (const std::int32_t i : tri.Indexes) {
                    const TMD3Vertex& v = surf.Vertices[base + static_cast<std::size_t>(i)];
                    const TMD3TexCoord& tc = surf.TexCoords[static_cast<std::size_t>(i)];
                    binder.Corner(DecodeNormal(v.Normal), tc.S, tc.T);
                    glVertex3f(v.X / 64.0f, v.Y / 64.0f, v.Z / 64.0f);
                }
                glEnd();
            }
        };
        binder.DrawSurface(scene.Shaders, index, geometry);
    }

    // Tags and the origin: unlit, over the model.
    gl.ActiveTexture(0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDepthFunc(GL_ALWAYS);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (scene.ShowTags) {
        if (numFrames > 0) DrawTags(md3, frame);
        glBegin(GL_POINTS);
        glColor3f(1.0f, 1.0f, 0.0f);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glEnd();
    }
    gl.ActiveTexture(0);
    binder.ResetTextureUnits();
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    return binder.Batches();
}

} // namespace tarvel
