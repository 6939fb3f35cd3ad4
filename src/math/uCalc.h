// Vector, matrix and rotation math. Pure functions; degenerate inputs have defined results.
#pragma once

#include "math/u3DTypes.h"

namespace tarvel {

inline constexpr float DegToRad = 0.017453292f;
inline constexpr float RadToDeg = 57.29578f;

TVector MakeVector(float x, float y, float z);
inline TVector ZeroVector() {
    return {0.0f, 0.0f, 0.0f};
}
inline TVector UnitX() {
    return {1.0f, 0.0f, 0.0f};
}
inline TVector UnitY() {
    return {0.0f, 1.0f, 0.0f};
}
inline TVector UnitZ() {
    return {0.0f, 0.0f, 1.0f};
}
inline TVector NegUnitZ() {
    return {0.0f, 0.0f, -1.0f};
}

// Component-wise comparison with a strict 0.0001 bound.
bool VectorEquals(const TVector& a, const TVector& b);
TVector VectorAdd(const TVector& a, const TVector& b);
TVector VectorSub(const TVector& a, const TVector& b);
TVector VectorScale(const TVector& v, float s);
float VectorLength(const TVector& v);
// Scales by the processor's reciprocal-square-root estimate (no refinement); zero stays zero. The estimate's
// relative error is up to 1.5 * 2^-12 and its digits differ between processors. Built with the CMake option
// TARVEL_EXACT_RSQRT (tests only) the scale is an exact 1/sqrt instead.
TVector VectorNormalize(const TVector& v);
TVector VectorCross(const TVector& a, const TVector& b);
float VectorDot(const TVector& a, const TVector& b);

TMatrix MakeMatrix(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                   float m9, float m10, float m11, float m12, float m13, float m14, float m15);
TMatrix IdentityMatrix();
// A * B; the output may alias either input.
void MatrixMultiply(const TMatrix& a, const TMatrix& b, TMatrix& out);
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b);
TVector TransformPoint(const TVector& v, const TMatrix& m);

TMatrix RotationMatrixX(float angle);
TMatrix RotationMatrixY(float angle);
TMatrix RotationMatrixZ(float angle);
// (P - C) * (Rx(angles.X) * Ry(angles.Y) * Rz(angles.Z)); C is not added back.
TVector RotateOffset(const TVector& p, const TVector& centre, const TVector& angles);
TMatrix AxisAngleMatrix(const TVector& axis, float angle);

void MatrixScale(TMatrix& m, float s);
double Determinant3(double a1, double a2, double a3, double b1, double b2, double b3, double c1, double c2,
                    double c3);
double Determinant4(const TMatrix& m);
void MatrixAdjoint(TMatrix& m);
// Inverse in place, or the identity when |det| < 0.0001.
void MatrixInvert(TMatrix& m);

TVector PlaneNormal(const TVector& p1, const TVector& p2, const TVector& p3);
float PlaneDistance(const TVector& n, const TVector& p);
// True and the common point of three planes, or false with the output untouched.
bool IntersectPlanes(const TPlane& a, const TPlane& b, const TPlane& c, TVector& out);

void SinCosDeg(float angle, float& sine, float& cosine);
// Angle of (x, y) in radians, in (-pi, pi].
double ArcTan2(double y, double x);
// Full angle in degrees under which an object of that size is seen from that distance.
float ViewAngle(float size, float distance);
void ColorToFloats(TColor c, float& red, float& green, float& blue);

} // namespace tarvel
