#include "render/uDrawMDM.h"

#include <algorithm>

#include <GL/gl.h>

#include "lod/uCollapseMap.h"
#include "math/uCalc.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "models/uPose.h"
#include "render/uCamera.h"
#include "render/uDrawMD3.h"
#include "render/uOpenGL.h"

namespace tarvel {

namespace {

// Frames that can be posed: the header's count, as far as the frames are held.
std::uint32_t PosableFrames(const TMDX& mdx) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(mdx.Header.NumFrames, mdx.Frames.size()));
}

// The frame drawn for the scene's current frame: below the frame count, whatever the controls say.
std::uint32_t FrameToDraw(const TViewScene& scene, std::uint32_t frames) {
    if (scene.CurrentFrame <= 0) return 0;
    return std::min(static_cast<std::uint32_t>(scene.CurrentFrame), frames - 1);
}

bool CornersValid(const TMDMTriangle& tri, std::size_t posed, std::size_t vertices) {
    return std::all_of(std::begin(tri.Indexes), std::end(tri.Indexes),
                       [&](std::uint32_t i) { return i < posed && i < vertices; });
}

void DrawSkeleton(const TPose& pose, const TMDX& mdx) {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS); // over the mesh
    glFrontFace(GL_CW);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    const std::vector<TVector>& at = pose.BonePositions;
    const std::size_t bones = std::min(mdx.Bones.size(), at.size());
    for (std::size_t i = 0; i < bones; ++i) {
        const std::int32_t p = mdx.Bones[i].Parent;
        // A parent outside the skeleton is drawn like a root.
        if (p < 0 || static_cast<std::size_t>(p) >= bones) {
            glPointSize(10.0f);
        } else {
            const TVector& q = at[static_cast<std::size_t>(p)];
            glBegin(GL_LINES);
            glColor3f(1.0f, 0.5f, 0.0f);
            glVertex3f(at[i].X, at[i].Y, at[i].Z);
            glVertex3f(q.X, q.Y, q.Z);
            glEnd();
            glPointSize(4.0f);
        }
        glBegin(GL_POINTS);
        glColor3f(1.0f, 0.9f, 0.0f);
        glVertex3f(at[i].X, at[i].Y, at[i].Z);
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
}

void DrawTags(const TPose& pose) {
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glFrontFace(GL_CW);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    static const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::size_t tags = std::min(pose.TagOrigins.size(), pose.TagAxes.size());
    for (std::size_t t = 0; t < tags; ++t) {
        const TVector& o = pose.TagOrigins[t];
        glBegin(GL_LINES);
        for (int a = 0; a < 3; ++a) {
            const TVector& ax = pose.TagAxes[t].Rows[a];
            glColor3f(colours[a][0], colours[a][1], colours[a][2]);
            glVertex3f(o.X, o.Y, o.Z);
            glVertex3f(o.X + 10.0f * ax.X, o.Y + 10.0f * ax.Y, o.Z + 10.0f * ax.Z);
        }
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
}

} // namespace

std::int32_t DrawMDM(TOGL& gl, const TViewScene& scene) {
    if (!scene.ViewPageActive || !gl.IsActive() || !scene.MDM || !scene.MDX) return 0;
    const TMDM& mdm = *scene.MDM;
    const TMDX& mdx = *scene.MDX;
    TPose& pose = scene.Pose;
    const std::uint32_t frames = PosableFrames(mdx);
    // Without bones or frames there is no pose: nothing of the model is drawn.
    if (mdx.Bones.empty() || frames == 0) return 0;
    const std::uint32_t frame = FrameToDraw(scene, frames);

    if (scene.LODEnabled) {
        for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s)
            DrawLOD(mdm, mdx, frame, static_cast<int>(s), mdm.SurfaceLOD(s).LODVertexCount, pose);
        return 0;
    }

    const std::int32_t units = scene.TextureUnits > 0 ? scene.TextureUnits : gl.UsableTextureUnits();
    TStageBinder binder(gl, units, scene.MaskMode);
    // A stage that culls neither side leaves the cull-face mode as the last stage set it.
    binder.ResetCullMode = false;
    // Posed normals are weighted sums: scaled weights or blended joints would otherwise change the shading.
    glEnable(GL_NORMALIZE);
    for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
        const TMDMSurface& surf = mdm.Surfaces[s];
        std::int32_t index = surf.ShaderIndex;
        if (scene.SurfaceShaders && s < scene.SurfaceShaders->size()) index = (*scene.SurfaceShaders)[s];
        // Every batch poses its surface again.
        const TStageBinder::TGeometry geometry = [&] {
            PoseFrame(mdm, mdx, frame, static_cast<int>(s), pose);
            if (scene.Lighting)
                glEnable(GL_LIGHTING);
            else
                glDisable(GL_LIGHTING);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glDepthFunc(GL_LESS);
            const std::vector<TVector>& p = pose.PosedVertices;
            const std::vector<TVector>& n = pose.PosedNormals;
            const std::size_t posed = std::min(p.size(), n.size());
            for (const TMDMTriangle& tri : surf.Triangles) {
                if (!CornersValid(tri, posed, surf.Vertices.size())) continue;
                glBegin(GL_TRIANGLES);
                glColor3f(1.0f, 1.0f, 1.0f);
                for (const std::uint32_t v : tri.Indexes) {
                    const TMDMVertex& vert = surf.Vertices[v];
                    binder.Corner(n[v], vert.TexCoords[0], 1.0f - vert.TexCoords[1]);
                    glVertex3f(p[v].X, p[v].Y, p[v].Z);
                }
                glEnd();
            }
        };
        binder.DrawSurface(scene.Shaders, index, geometry);
    }

    gl.ActiveTexture(0);
    binder.ResetTextureUnits();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_LIGHTING);
    glDisable(GL_NORMALIZE);

    // Bones and tags of this frame, only when they are shown (no surface needs posing for them).
    const bool tags = scene.ShowTags && !mdm.Tags.empty();
    if (!scene.ShowSkeleton && !tags) return binder.Batches();
    PoseFrame(mdm, mdx, frame, -1, pose);
    if (scene.ShowSkeleton) DrawSkeleton(pose, mdx);
    if (tags) DrawTags(pose);
    return binder.Batches();
}

void DrawLOD(const TMDM& mdm, const TMDX& mdx, std::uint32_t frame, int surface, std::int64_t kept,
             TPose& pose) {
    glFrontFace(GL_CCW);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    if (surface < 0 || static_cast<std::size_t>(surface) >= mdm.Surfaces.size()) return;
    PoseFrame(mdm, mdx, frame, surface, pose);
    const TMDMSurface& surf = mdm.Surfaces[static_cast<std::size_t>(surface)];
    const std::vector<TVector>& p = pose.PosedVertices;
    // The vertex each one is drawn as, worked out once for the surface.
    static thread_local std::vector<std::uint32_t> drawnAs;
    BuildVertexMap(mdm, surface, kept, drawnAs);
    auto as = [&](std::uint32_t v) { return v < drawnAs.size() ? drawnAs[v] : 0u; };
    for (const TMDMTriangle& tri : surf.Triangles) {
        const std::uint32_t a = as(tri.Indexes[0]);
        const std::uint32_t b = as(tri.Indexes[1]);
        const std::uint32_t c = as(tri.Indexes[2]);
        if (a == b || b == c || a == c) continue;
        if (a >= p.size() || b >= p.size() || c >= p.size()) continue;
        glColor3f(1.0f, 1.0f, 1.0f);
        glBegin(GL_TRIANGLES);
        const TVector normal = PlaneNormal(p[c], p[b], p[a]);
        if (VectorLength(normal) > 0.0f) glNormal3f(normal.X, normal.Y, normal.Z);
        glVertex3f(p[c].X, p[c].Y, p[c].Z);
        glVertex3f(p[b].X, p[b].Y, p[b].Z);
        glVertex3f(p[a].X, p[a].Y, p[a].Z);
        glEnd();
    }
}

void UpdateSkeletalPivot(const TViewScene& scene, TViewState& state) {
    state.PivotOffset = TVector{};
    if (!scene.MDM || !scene.MDX || scene.SkeletalPivot < 0) return;
    const TMDM& mdm = *scene.MDM;
    const auto tag = static_cast<std::size_t>(scene.SkeletalPivot);
    if (tag >= mdm.Tags.size()) return;
    const std::uint32_t frames = PosableFrames(*scene.MDX);
    if (frames == 0) return;
    // The tags of the frame about to be drawn; no surface needs posing for them.
    PoseFrame(mdm, *scene.MDX, FrameToDraw(scene, frames), -1, scene.Pose);
    if (tag >= scene.Pose.TagOrigins.size()) return;
    const TVector& o = scene.Pose.TagOrigins[tag];
    state.PivotOffset = TVector{-o.X, -o.Y, -o.Z};
}

} // namespace tarvel
