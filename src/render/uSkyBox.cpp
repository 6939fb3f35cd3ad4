/*
 * Compiles a textured box into a display list once and replays it around the camera on each draw.
 * Loading fills the face textures first and compiles afterwards, because the list records the
 * texture ids as they are at that moment. Releasing drops the list and the textures together, and
 * drawing does nothing until a list exists and the box is switched on.
 */
#include "render/uSkyBox.h"

#include <GL/gl.h>

#include "render/uCamera.h"
#include "render/uOpenGL.h"

namespace tarvel {

namespace {

constexpr float W = SkyHalfWidth;
constexpr float H = SkyHalfHeight;

// Texture coordinates of a side's upper and lower half, and of the top and bottom.
constexpr std::array<std::array<float, 2>, 4> UpperHalf{
    {{0.0f, 0.5f}, {1.0f, 0.5f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
constexpr std::array<std::array<float, 2>, 4> LowerHalf{
    {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.5f}, {0.0f, 0.5f}}};
constexpr std::array<std::array<float, 2>, 4> Whole{{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};

} // namespace

// The quads below refer to these by index, so the order is fixed: 0, 1, 4 and 5 lie at eye height
// and are shared by the upper and lower halves, 2, 3, 6 and 7 form the top, 8 to 11 the bottom.
const std::array<TVector, 12> SkyVertices = {{
    {-W, 0.0f, W},
    {W, 0.0f, W},
    {W, H, W},
    {-W, H, W},
    {-W, 0.0f, -W},
    {W, 0.0f, -W},
    {W, H, -W},
    {-W, H, -W},
    {-W, -H, W},
    {W, -H, W},
    {-W, -H, -W},
    {W, -H, -W},
}};

// Corners run counter-clockwise as seen from inside the box; with back faces culled, a reversed
// order would make the quad vanish for the eye at the centre.
const std::array<TSkyQuad, 10> SkyQuads = {{
    {sfLeft, {0, 4, 7, 3}, {1.0f, 0.0f, 0.0f}, UpperHalf},
    {sfLeft, {8, 10, 4, 0}, {1.0f, 0.0f, 0.0f}, LowerHalf},
    {sfRight, {5, 1, 2, 6}, {-1.0f, 0.0f, 0.0f}, UpperHalf},
    {sfRight, {11, 9, 1, 5}, {-1.0f, 0.0f, 0.0f}, LowerHalf},
    {sfBottom, {10, 8, 9, 11}, {0.0f, 1.0f, 0.0f}, Whole},
    {sfTop, {6, 2, 3, 7}, {0.0f, -1.0f, 0.0f}, Whole},
    {sfFront, {1, 0, 3, 2}, {0.0f, 0.0f, 1.0f}, UpperHalf},
    {sfFront, {9, 8, 0, 1}, {0.0f, 0.0f, 1.0f}, LowerHalf},
    {sfBack, {4, 5, 6, 7}, {0.0f, 0.0f, -1.0f}, UpperHalf},
    {sfBack, {10, 11, 5, 4}, {0.0f, 0.0f, -1.0f}, LowerHalf},
}};

// Releasing goes through Context, so the TOGL must outlive the box.
TSkyBox::~TSkyBox() {
    ReleaseSky();
}

bool TSkyBox::LoadSky(const std::string& base) {
    if (!Context.IsActive() || !Context.MakeCurrent()) return false;
    if (DisplayList != 0) glDeleteLists(DisplayList, 1);
    DisplayList = 0;
    for (const TSkyFace face : SkyFaces)
        Faces[face].Name = SkyFaceName(base, face);
    for (TTexture& face : Faces) {
        // Texture names are 16 bits wide here; a name beyond that cannot be kept and counts as missing.
        const std::uint32_t id = Context.Textures.LoadTextureWithGamma(face.Name, 1.0f);
        // The cast below would turn id 65536 into 0, which stands for no texture. Such an id is
        // never stored in the face, so ReleaseSky could not find it and it is deleted here.
        if (id == 0 || id > 0xFFFF) {
            if (id != 0) Context.Textures.DeleteTexture(id);
            face.Name.clear();
            ReleaseSky();
            SetEnabled(false);
            return false;
        }
        face.TextureId = static_cast<std::uint16_t>(id);
    }
    CompileList();
    return true;
}

// The commands are recorded, not executed, and no attributes are saved around them: after each
// replay culling stays on and fog, lighting and blending stay off for whatever is drawn next.
void TSkyBox::CompileList() {
    const GLuint list = glGenLists(1);
    if (list == 0) return;
    glNewList(list, GL_COMPILE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor3f(1.0f, 1.0f, 1.0f);
    for (const TSkyQuad& q : SkyQuads) {
        const GLuint texture = Faces[q.Face].TextureId;
        glBindTexture(GL_TEXTURE_2D, texture);
        if (texture != 0) {
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            // Clamping to the edge keeps filtering from mixing in texels of the opposite border,
            // which would show as seams where the faces meet.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glBegin(GL_QUADS);
        if (texture != 0) glNormal3f(q.Normal.X, q.Normal.Y, q.Normal.Z);
        for (std::size_t c = 0; c < 4; ++c) {
            if (texture != 0) glTexCoord2f(q.TexCoords[c][0], q.TexCoords[c][1]);
            const TVector& v = SkyVertices[q.Corners[c]];
            glVertex3f(v.X, v.Y, v.Z);
        }
        glEnd();
    }
    glEndList();
    DisplayList = list;
}

void TSkyBox::ReleaseSky() {
    // With nothing held the context is left alone, so a repeated release, such as the destructor's
    // after a failed load, costs nothing.
    bool held = DisplayList != 0;
    for (const TTexture& face : Faces)
        held = held || face.TextureId != 0 || !face.Name.empty();
    if (!held) return;
    // Without a current context the list and the textures went with the context that held them.
    const bool current = Context.IsActive() && Context.MakeCurrentQuietly();
    if (DisplayList != 0 && current) glDeleteLists(DisplayList, 1);
    DisplayList = 0;
    for (TTexture& face : Faces) {
        if (face.TextureId != 0) Context.Textures.DeleteTexture(face.TextureId);
        face.TextureId = 0;
        face.Name.clear();
    }
}

void TSkyBox::DrawSky(const TCamera& camera) const {
    if (!Shown()) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // Applied after the look-at, this cancels the camera's position and leaves its rotation: with
    // the camera at x = 100 the right wall stands at about 2957, still 2857 away.
    glTranslatef(camera.Position.X, camera.Position.Y, camera.Position.Z);
    glCallList(DisplayList);
    glPopMatrix();
}

} // namespace tarvel
