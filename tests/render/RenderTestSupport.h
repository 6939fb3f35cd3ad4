// Helpers of the render tests: a shown view with its context, synthetic quads, TGA files and pixel read-back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "models/uMD3.h"
#include "render/uGLView.h"
#include "render/uOpenGL.h"
#include "support/TestSupport.h"

using namespace tarvel;

namespace rendertest {

struct TRGB {
    int R = 0, G = 0, B = 0;
};

// The view's pixels as read back from the front buffer after DrawView; (x, y) with y from the top.
class TPicture {
  public:
    std::int32_t Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgb; // bottom-up rows
    TRGB At(int x, int y) const;
    // As a PNG file (for looking at a failing test).
    void Save(const std::string& file) const;
    // Pixels of the picture satisfying a predicate.
    template <typename P> int Count(P pred) const {
        int n = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if (pred(At(x, y))) ++n;
        return n;
    }
    // Whether some pixel within radius of (x, y) satisfies the predicate.
    template <typename P> bool Near(int x, int y, int radius, P pred) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < Width && py < Height && pred(At(px, py))) return true;
            }
        return false;
    }
};

bool IsRed(TRGB c);
bool IsGreen(TRGB c);
bool IsBlue(TRGB c);
bool IsYellow(TRGB c);
bool IsGrey(TRGB c); // equal channels, not black

// A shown view of size w x h with an active context; the context is shut down with it.
struct TShownView {
    TOGL GL;
    std::unique_ptr<TGLView> View;
    explicit TShownView(int w = 200, int h = 200);
    ~TShownView();
    // DrawView, then the pixels of that frame.
    TPicture Draw();
    // The pixels of the last frame presented.
    TPicture Read() const { return Last; }
    TPicture Last;
};

// A square of side 2 * half in the XY plane facing +Z (clockwise seen from +Z), normals +Z, texture
// coordinates 0..1 across; one surface with one shader record whose index is shaderIndex. frames copies of
// it; tags as given.
TMD3 Quad(float half = 32.0f, std::int32_t shaderIndex = -1, int frames = 1);
void AddTag(TMD3& model, const TVector& origin, const TAxis& axis);

using testsupport::WriteTGA;

} // namespace rendertest
