#include <gtest/gtest.h>

#include <cmath>

#include "math/uCalc.h"
#include "support/TestSupport.h"

using testsupport::RsqrtTolerance;

using namespace tarvel;

namespace {

void ExpectVec(const TVector& v, float x, float y, float z, float tol) {
    EXPECT_NEAR(v.X, x, tol);
    EXPECT_NEAR(v.Y, y, tol);
    EXPECT_NEAR(v.Z, z, tol);
}

TEST(Calc, NormalizeUsesEstimateAndKeepsZero) {
    ExpectVec(VectorNormalize(ZeroVector()), 0, 0, 0, 0);
    // Every component scaled by the same factor, 1 / length within the estimate's bound, for short and long
    // vectors alike.
    const float tol = RsqrtTolerance(1.0f);
    for (const TVector& v : {MakeVector(3, 0, 4), MakeVector(1000, -2000, 3000), MakeVector(0, 0, -7),
                             MakeVector(0.001f, -0.002f, 0.002f), MakeVector(1e15f, 1e15f, 0)}) {
        SCOPED_TRACE(testing::Message() << v.X << " " << v.Y << " " << v.Z);
        const TVector n = VectorNormalize(v);
        const float length = VectorLength(v);
        ExpectVec(n, v.X / length, v.Y / length, v.Z / length, tol);
        EXPECT_NEAR(VectorLength(n), 1.0f, tol);
    }
}

TEST(Calc, VectorEqualsBoundIsStrict) {
    EXPECT_TRUE(VectorEquals(MakeVector(0, 0, 1), MakeVector(0.00005f, 0, 0.99995f)));
    EXPECT_FALSE(VectorEquals(MakeVector(0, 0, 1), MakeVector(0.0001f, 0, 1)));
}

TEST(Calc, VectorArithmetic) {
    const TVector a = MakeVector(1, 2, 3), b = MakeVector(4, -5, 6);
    ExpectVec(VectorAdd(a, b), 5, -3, 9, 0);
    ExpectVec(VectorSub(a, b), -3, 7, -3, 0);
    ExpectVec(VectorScale(a, 2), 2, 4, 6, 0);
    ExpectVec(VectorCross(a, b), 2 * 6 - 3 * -5, 3 * 4 - 1 * 6, 1 * -5 - 2 * 4, 0);
    EXPECT_FLOAT_EQ(VectorDot(a, b), 4 - 10 + 18);
    EXPECT_FLOAT_EQ(VectorLength(MakeVector(3, 4, 12)), 13);
}

TEST(Calc, MatrixMultiplyAppliesLeftFirstAndMayAlias) {
    const TMatrix t = MakeMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1); // translate x+10
    const TMatrix rz = RotationMatrixZ(90);
    // Translate first, then rotate: (1,0,0) -> (11,0,0) -> (0,-11,0).
    TMatrix m = t;
    MatrixMultiply(m, rz, m);
    ExpectVec(TransformPoint(UnitX(), m), 0, -11, 0, 1e-4f);
    TMatrix n = rz;
    MatrixMultiply(t, n, n);
    ExpectVec(TransformPoint(UnitX(), n), 0, -11, 0, 1e-4f);
}

TEST(Calc, RotationSignPlacement) {
    ExpectVec(TransformPoint(UnitX(), RotationMatrixZ(90)), 0, -1, 0, 1e-6f);
    ExpectVec(TransformPoint(UnitY(), RotationMatrixX(90)), 0, 0, -1, 1e-6f);
    ExpectVec(TransformPoint(UnitX(), RotationMatrixY(90)), 0, 0, 1, 1e-6f);
    // RotateOffset does not add the centre back.
    ExpectVec(RotateOffset(MakeVector(2, 1, 1), MakeVector(1, 1, 1), MakeVector(0, 0, 90)), 0, -1, 0, 1e-6f);
}

TEST(Calc, AxisAngle) {
    const TMatrix id = IdentityMatrix();
    const TMatrix z = AxisAngleMatrix(ZeroVector(), 37);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(z.M[i], id.M[i]);
    // About Z this equals the row layout given for it: (1,0,0) -> (c, s, 0) read as column product.
    const TMatrix m = AxisAngleMatrix(UnitZ(), 90);
    EXPECT_NEAR(m(0, 1), -1.0f, RsqrtTolerance(1.0f));
    EXPECT_NEAR(m(1, 0), 1.0f, RsqrtTolerance(1.0f));
}

TEST(Calc, InvertAndSingular) {
    TMatrix m = MatrixMultiply(RotationMatrixX(30), RotationMatrixY(45));
    m(3, 0) = 5;
    m(3, 1) = -2;
    TMatrix inv = m;
    MatrixInvert(inv);
    const TMatrix p = MatrixMultiply(m, inv);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(p(r, c), r == c ? 1.0f : 0.0f, 1e-4f);
    // Determinant 0.00005: identity, not a scaled adjugate.
    TMatrix s = MakeMatrix(0.00005f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_NEAR(Determinant4(s), 0.00005, 1e-9);
    MatrixInvert(s);
    const TMatrix id = IdentityMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s.M[i], id.M[i]);
}

TEST(Calc, IntersectPlanes) {
    TVector p = MakeVector(9, 9, 9);
    ASSERT_TRUE(IntersectPlanes({1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, p));
    ExpectVec(p, 1, 2, 3, 1e-5f);
    TVector q = MakeVector(9, 9, 9);
    EXPECT_FALSE(IntersectPlanes({1, 0, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}, q));
    ExpectVec(q, 9, 9, 9, 0);
    // Oblique planes: the point lies on all three.
    const TPlane a{0.6f, 0.8f, 0, 5}, b{0, 0.6f, 0.8f, -2}, c{0.8f, 0, 0.6f, 1};
    ASSERT_TRUE(IntersectPlanes(a, b, c, p));
    for (const TPlane& pl : {a, b, c})
        EXPECT_NEAR(VectorDot({pl.X, pl.Y, pl.Z}, p), pl.D, 1e-3f);
}

TEST(Calc, PlaneHelpers) {
    // Order (P3 - P2) x (P1 - P2): swapping points flips the normal.
    const TVector n = PlaneNormal(MakeVector(0, 1, 0), MakeVector(0, 0, 0), MakeVector(1, 0, 0));
    ExpectVec(n, 0, 0, 1, RsqrtTolerance(1.0f));
    const TVector f = PlaneNormal(MakeVector(1, 0, 0), MakeVector(0, 0, 0), MakeVector(0, 1, 0));
    ExpectVec(f, 0, 0, -1, RsqrtTolerance(1.0f));
    EXPECT_FLOAT_EQ(PlaneDistance(UnitZ(), MakeVector(4, 5, 6)), -6);
}

TEST(Calc, SmallConversions) {
    float r, g, b;
    ColorToFloats(0xABFF8000u, r, g, b);
    EXPECT_EQ(r, 0.0f);
    EXPECT_NEAR(g, 0.50196f, 1e-5f);
    EXPECT_EQ(b, 1.0f);
    EXPECT_NEAR(ViewAngle(2, 1), 90.0f, 1e-4f);
    float s, c;
    SinCosDeg(30, s, c);
    EXPECT_NEAR(s, 0.5f, 1e-6f);
    EXPECT_NEAR(c, std::sqrt(3.0f) / 2, 1e-6f);
    EXPECT_NEAR(ArcTan2(0, -1), 3.14159265358979, 1e-12);
    EXPECT_EQ(DegToRad, 0.017453292f);
    EXPECT_EQ(RadToDeg, 57.29578f);
}

} // namespace
