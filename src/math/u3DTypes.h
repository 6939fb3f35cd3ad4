// Shared geometric value types. Their layouts are the on-disk layouts of the model formats.
#pragma once

#include <cstdint>

namespace tarvel {

struct TVector {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
};
static_assert(sizeof(TVector) == 12);

// Three rows: a 3x3 rotation as stored in tags.
struct TAxis {
    TVector Rows[3];
};
static_assert(sizeof(TAxis) == 36);

// Row-major 4x4; element (r, c) at index 4r + c; translation in row 3; points are row vectors (p' = p * M).
struct TMatrix {
    float M[16] = {};
    float& operator()(int r, int c) { return M[4 * r + c]; }
    float operator()(int r, int c) const { return M[4 * r + c]; }
};
static_assert(sizeof(TMatrix) == 64);

// A point P lies on the plane when N . P = D.
struct TPlane {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float D = 0.0f;
};
static_assert(sizeof(TPlane) == 16);

// Packed colour 0x00BBGGRR (red in the low byte).
using TColor = std::uint32_t;

} // namespace tarvel
