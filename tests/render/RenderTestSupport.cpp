/*
 * Gives the render tests a real window whose frames can be checked pixel by pixel, and small MD3
 * models to show in it. The shown view hooks into the context so that presenting a frame first
 * copies its pixels into Last; drawing then returns a copy of that picture, and the colour
 * predicates classify single pixels of it. Rows stay bottom-up as OpenGL delivers them, and are
 * flipped only when a pixel is looked up or the picture is saved.
 */
#include "RenderTestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QOpenGLContext>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <GL/gl.h>

#include "support/TestSupport.h"

using namespace tarvel;

namespace rendertest {

// Flips y, since row 0 of the buffer is the bottom one: in a 200 x 200 picture (100, 0) starts at
// byte (199 * 200 + 100) * 3 = 119700. The range is not checked, so callers must stay inside the
// picture.
TRGB TPicture::At(int x, int y) const {
    const auto i = static_cast<std::size_t>(((Height - 1 - y) * Width + x) * 3);
    return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
}

bool IsRed(TRGB c) {
    return c.R > 200 && c.G < 40 && c.B < 40;
}
bool IsGreen(TRGB c) {
    return c.G > 200 && c.R < 40 && c.B < 40;
}
bool IsBlue(TRGB c) {
    return c.B > 200 && c.R < 40 && c.G < 40;
}
bool IsYellow(TRGB c) {
    return c.R > 200 && c.G > 200 && c.B < 40;
}
bool IsGrey(TRGB c) {
    return c.R > 30 && std::abs(c.R - c.G) <= 2 && std::abs(c.G - c.B) <= 2;
}

TShownView::TShownView(int w, int h) {
    // Nothing may end the test program.
    GL.RequestQuit = [](std::int32_t code) {
        throw std::runtime_error("quit requested: " + std::to_string(code));
    };
    // Every presented frame is grabbed from the back buffer before the swap.
    GL.BeforeSwap = [this] {
        Last.Width = GL.ViewWidth;
        Last.Height = GL.ViewHeight;
        Last.Rgb.assign(static_cast<std::size_t>(Last.Width * Last.Height * 3), 0);
        glReadBuffer(GL_BACK);
        // Rows must be tightly packed: with the default alignment of 4, a 150 pixel row would take
        // 452 bytes instead of 450 and overrun the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Last.Width, Last.Height, GL_RGB, GL_UNSIGNED_BYTE, Last.Rgb.data());
    };
    View = std::make_unique<TGLView>(GL);
    View->resize(w, h);
    View->show();
    QElapsedTimer t;
    t.start();
    // Exposure arrives through the event loop, so events are pumped for up to ten seconds.
    while ((!View->isExposed() || !GL.IsActive()) && t.elapsed() < 10000)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!View->isExposed() || !GL.IsActive()) throw std::runtime_error("the view was not exposed");
    GL.ResizeView(w, h);
}

TShownView::~TShownView() {
    // Members die in reverse order, Last before View; resetting here keeps Last and GL alive while
    // the view is torn down.
    View.reset();
}

TPicture TShownView::Draw() {
    View->DrawView();
    return Last;
}

void TPicture::Save(const std::string& file) const {
    QImage im(Width, Height, QImage::Format_RGB888);
    for (int y = 0; y < Height; ++y)
        std::memcpy(im.scanLine(y), Rgb.data() + static_cast<std::size_t>((Height - 1 - y) * Width * 3),
                    static_cast<std::size_t>(Width * 3));
    im.save(QString::fromStdString(file));
}

TMD3 Quad(float half, std::int32_t shaderIndex, int frames) {
    TMD3 m;
    THeader& h = m.Header;
    std::memcpy(h.Ident, "IDP3", 4);
    h.Version = 15;
    h.NumFrames = frames;
    h.Frames.resize(static_cast<std::size_t>(frames));
    h.NumSurfaces = 1;
    TSurface s;
    NameToArray("quad", s.Name);
    s.NumFrames = frames;
    s.NumShaders = 1;
    s.Shaders.resize(1);
    s.Shaders[0].Index = shaderIndex;
    s.NumVerts = 4;
    s.NumTriangles = 2;
    // MD3 stores positions in 1/64 units: 32 becomes 2048. A half of 512 or more would not fit 16
    // bits.
    const auto q = static_cast<std::int16_t>(half * 64.0f);
    const std::int16_t xs[4] = {static_cast<std::int16_t>(-q), q, q, static_cast<std::int16_t>(-q)};
    const std::int16_t ys[4] = {static_cast<std::int16_t>(-q), static_cast<std::int16_t>(-q), q, q};
    const std::uint16_t up = EncodeNormal({0.0f, 0.0f, 1.0f});
    for (int f = 0; f < frames; ++f)
        for (int v = 0; v < 4; ++v)
            s.Vertices.push_back(TMD3Vertex{xs[v], ys[v], 0, up});
    s.TexCoords = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    // Clockwise seen from +Z: top-left, top-right, bottom-right, and top-left, bottom-right, bottom-left.
    s.Triangles = {TMD3Triangle{{3, 2, 1}}, TMD3Triangle{{3, 1, 0}}};
    h.Surfaces.push_back(std::move(s));
    return m;
}

void AddTag(TMD3& model, const TVector& origin, const TAxis& axis) {
    THeader& h = model.Header;
    TMD3Tag tag;
    NameToArray("tag_" + std::to_string(h.NumTags), tag.Name);
    tag.Origin = origin;
    tag.Axis = axis;
    // Tags are frame-major; one tag per frame is appended to every frame.
    std::vector<TMD3Tag> tags;
    const auto n = static_cast<std::size_t>(h.NumTags);
    // With one old tag A and two frames, A0 A1 becomes A0 T A1 T. The old count must stay in n
    // until the copy is done, as it is the stride.
    for (std::size_t f = 0; f < static_cast<std::size_t>(h.NumFrames); ++f) {
        for (std::size_t t = 0; t < n; ++t)
            tags.push_back(h.Tags[f * n + t]);
        tags.push_back(tag);
    }
    h.Tags = std::move(tags);
    ++h.NumTags;
}

} // namespace rendertest
