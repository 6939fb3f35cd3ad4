#include "math/uCalc.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace tarvel {

namespace {

inline __m128 Load3(const TVector& v) {
    return _mm_set_ps(0.0f, v.Z, v.Y, v.X);
}

inline TVector Store3(__m128 r) {
    alignas(16) float f[4];
    _mm_store_ps(f, r);
    return {f[0], f[1], f[2]};
}

inline __m128 Row(const TMatrix& m, int r) {
    return _mm_loadu_ps(&m.M[4 * r]);
}

} // namespace

TVector MakeVector(float x, float y, float z) {
    return {x, y, z};
}

bool VectorEquals(const TVector& a, const TVector& b) {
    return std::fabs(a.X - b.X) < 0.0001f && std::fabs(a.Y - b.Y) < 0.0001f && std::fabs(a.Z - b.Z) < 0.0001f;
}

TVector VectorAdd(const TVector& a, const TVector& b) {
    return Store3(_mm_add_ps(Load3(a), Load3(b)));
}

TVector VectorSub(const TVector& a, const TVector& b) {
    return Store3(_mm_sub_ps(Load3(a), Load3(b)));
}

TVector VectorScale(const TVector& v, float s) {
    return Store3(_mm_mul_ps(Load3(v), _mm_set1_ps(s)));
}

float VectorLength(const TVector& v) {
    return std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
}

TVector VectorNormalize(const TVector& v) {
    const float q = v.X * v.X + v.Y * v.Y + v.Z * v.Z;
    if (q == 0.0f) return v;
#ifdef TARVEL_EXACT_RSQRT
    // Test builds only: an exact 1/sqrt(q), standing in for a processor whose estimate has other digits.
    const __m128 r = _mm_set_ss(static_cast<float>(1.0 / std::sqrt(static_cast<double>(q))));
#else
    // The estimate is used as it is; its digits differ between processors (relative error up to
    // 1.5 * 2^-12).
    const __m128 r = _mm_rsqrt_ss(_mm_set_ss(q));
#endif
    return Store3(_mm_mul_ps(Load3(v), _mm_shuffle_ps(r, r, 0)));
}

TVector VectorCross(const TVector& a, const TVector& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

float VectorDot(const TVector& a, const TVector& b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

TMatrix MakeMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                   float m9, float m10, float m11, float m12, float m13, float m14, float m15) {
    return TMatrix{{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}};
}

TMatrix IdentityMatrix() {
    return MakeMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

void MatrixMultiply(const TMatrix& a, const TMatrix& b, TMatrix& out) {
    // Row r of the product is sum_k a(r,k) * row k of b. Formed in a temporary: out may alias a or b.
    const __m128 b0 = Row(b, 0), b1 = Row(b, 1), b2 = Row(b, 2), b3 = Row(b, 3);
    TMatrix t;
    for (int r = 0; r < 4; ++r) {
        __m128 acc = _mm_mul_ps(_mm_set1_ps(a(r, 0)), b0);
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(a(r, 1)), b1));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(a(r, 2)), b2));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(a(r, 3)), b3));
        _mm_storeu_ps(&t.M[4 * r], acc);
    }
    out = t;
}

TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b) {
    TMatrix out;
    MatrixMultiply(a, b, out);
    return out;
}

TVector TransformPoint(const TVector& v, const TMatrix& m) {
    __m128 acc = _mm_mul_ps(_mm_set1_ps(v.X), Row(m, 0));
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(v.Y), Row(m, 1)));
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(v.Z), Row(m, 2)));
    acc = _mm_add_ps(acc, Row(m, 3));
    return Store3(acc);
}

void SinCosDeg(float angle, float& sine, float& cosine) {
    const long double a = static_cast<long double>(angle) * static_cast<long double>(DegToRad);
    sine = static_cast<float>(std::sin(a));
    cosine = static_cast<float>(std::cos(a));
}

TMatrix RotationMatrixX(float angle) {
    float s, c;
    SinCosDeg(angle, s, c);
    return MakeMatrix(1, 0, 0, 0, 0, c, -s, 0, 0, s, c, 0, 0, 0, 0, 1);
}

TMatrix RotationMatrixY(float angle) {
    float s, c;
    SinCosDeg(angle, s, c);
    return MakeMatrix(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}

TMatrix RotationMatrixZ(float angle) {
    float s, c;
    SinCosDeg(angle, s, c);
    return MakeMatrix(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

TVector RotateOffset(const TVector& p, const TVector& centre, const TVector& angles) {
    TMatrix m = RotationMatrixX(angles.X);
    MatrixMultiply(m, RotationMatrixY(angles.Y), m);
    MatrixMultiply(m, RotationMatrixZ(angles.Z), m);
    return TransformPoint(VectorSub(p, centre), m);
}

TMatrix AxisAngleMatrix(const TVector& axis, float angle) {
    float s, c;
    SinCosDeg(angle, s, c);
    const float t = 1.0f - c;
    if (VectorLength(axis) == 0.0f) return IdentityMatrix();
    const TVector a = VectorNormalize(axis);
    const float x = a.X, y = a.Y, z = a.Z;
    return MakeMatrix(t * x * x + c, t * x * y - z * s, t * z * x + y * s, 0, //
                      t * x * y + z * s, t * y * y + c, t * y * z - x * s, 0, //
                      t * z * x - y * s, t * y * z + x * s, t * z * z + c, 0, //
                      0, 0, 0, 1);
}

void MatrixScale(TMatrix& m, float s) {
    for (float& e : m.M)
        e *= s;
}

double Determinant3(double a1, double a2, double a3, double b1, double b2, double b3, double c1, double c2,
                    double c3) {
    return a1 * (b2 * c3 - b3 * c2) - b1 * (a2 * c3 - a3 * c2) + c1 * (a2 * b3 - a3 * b2);
}

namespace {

// Determinant of the 3x3 minor of m that leaves out row r and column c.
double Minor(const TMatrix& m, int r, int c) {
    double e[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == r) continue;
        for (int j = 0; j < 4; ++j) {
            if (j == c) continue;
            e[k++] = static_cast<double>(m(i, j));
        }
    }
    // Determinant3 takes its arguments column by column (a = column 0 ...); the determinant of the
    // transpose is the same, so the row-wise order is passed unchanged.
    return Determinant3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}

} // namespace

double Determinant4(const TMatrix& m) {
    double d = 0.0;
    for (int c = 0; c < 4; ++c) {
        const double cof = ((c & 1) ? -1.0 : 1.0) * Minor(m, 0, c);
        d += static_cast<double>(m(0, c)) * cof;
    }
    return d;
}

void MatrixAdjoint(TMatrix& m) {
    TMatrix adj;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const double cof = (((r + c) & 1) ? -1.0 : 1.0) * Minor(m, r, c);
            adj(c, r) = static_cast<float>(cof); // transposed
        }
    m = adj;
}

void MatrixInvert(TMatrix& m) {
    const float d = static_cast<float>(Determinant4(m));
    if (std::fabs(d) < 0.0001f) {
        m = IdentityMatrix();
        return;
    }
    MatrixAdjoint(m);
    MatrixScale(m, 1.0f / d);
}

TVector PlaneNormal(const TVector& p1, const TVector& p2, const TVector& p3) {
    return VectorNormalize(VectorCross(VectorSub(p3, p2), VectorSub(p1, p2)));
}

float PlaneDistance(const TVector& n, const TVector& p) {
    return -VectorDot(n, p);
}

bool IntersectPlanes(const TPlane& a, const TPlane& b, const TPlane& c, TVector& out) {
    TMatrix m = MakeMatrix(a.X, a.Y, a.Z, -a.D, b.X, b.Y, b.Z, -b.D, c.X, c.Y, c.Z, -c.D, 0, 0, 0, 1);
    const double d = Determinant4(m);
    if (std::fabs(d) < 0.0001) return false;
    MatrixInvert(m);
    out = {m(0, 3), m(1, 3), m(2, 3)};
    return true;
}

double ArcTan2(double y, double x) {
    return std::atan2(y, x);
}

float ViewAngle(float size, float distance) {
    const float half =
        static_cast<float>(ArcTan2(static_cast<double>(size) / 2.0, static_cast<double>(distance)));
    return 2.0f * half * RadToDeg;
}

void ColorToFloats(TColor c, float& red, float& green, float& blue) {
    red = static_cast<float>(c & 0xFFu) / 255.0f;
    green = static_cast<float>((c >> 8) & 0xFFu) / 255.0f;
    blue = static_cast<float>((c >> 16) & 0xFFu) / 255.0f;
}

} // namespace tarvel
