// Polygon building of a brush: corners from plane triples, winding order, texture axes and coordinates.
#include <cmath>
#include <utility>

#include "mapimport/uMap.h"
#include "math/uCalc.h"

namespace tarvel {

namespace {

constexpr float PointTolerance = 0.0001f;
constexpr float AxisTolerance = 0.000001f;

float ZeroSmall(float v) {
    return std::fabs(v) < AxisTolerance ? 0.0f : v;
}

} // namespace

bool HasPoint(const TVectorList& points, const TVector& point) {
    for (const TVector& p : points)
        if (std::fabs(p.X - point.X) < PointTolerance && std::fabs(p.Y - point.Y) < PointTolerance &&
            std::fabs(p.Z - point.Z) < PointTolerance)
            return true;
    return false;
}

void AddPoint(TVectorList& points, const TVector& point) {
    points.push_back(point);
}

bool SortWinding(TVectorList& points, const TVector& normal) {
    const std::size_t m = points.size();
    if (m < 2) return false;
    TVector sum = ZeroVector();
    for (const TVector& p : points)
        sum = VectorAdd(sum, p);
    const TVector centre = VectorScale(sum, 1.0f / static_cast<float>(m));
    const TVector above = VectorAdd(centre, normal);
    bool swapped = false;
    for (std::size_t i = 0; i + 1 < m; ++i) {
        const TVector a = VectorNormalize(VectorSub(points[i], centre));
        // Only corners on the forward side of the plane through this corner, the centre and the normal
        // qualify; of those, the one at the smallest angle from this corner comes next.
        const TVector q = PlaneNormal(points[i], centre, above);
        const float e = PlaneDistance(q, points[i]);
        std::size_t best = m; // none
        float bestCos = -1.0f;
        for (std::size_t j = i + 1; j < m; ++j) {
            if (!(VectorDot(q, points[j]) + e >= 0.0f)) continue;
            const float c = VectorDot(a, VectorNormalize(VectorSub(points[j], centre)));
            if (c >= bestCos) { // a later corner wins a tie
                bestCos = c;
                best = j;
            }
        }
        if (best != m && best != i + 1) {
            std::swap(points[i + 1], points[best]);
            swapped = true;
        }
    }
    return swapped;
}

void ComputeTextureAxes(TMapPlane& plane) {
    const TVector n{ZeroSmall(plane.Normal.X), ZeroSmall(plane.Normal.Y), ZeroSmall(plane.Normal.Z)};
    const float ax = std::fabs(n.X), ay = std::fabs(n.Y), az = std::fabs(n.Z);
    enum { AxisX, AxisY, AxisZ } dominant = AxisZ; // any tie for the largest magnitude gives Z
    if (ax > ay && ax > az)
        dominant = AxisX;
    else if (ay > ax && ay > az)
        dominant = AxisY;

    const double nx = static_cast<double>(n.X), ny = static_cast<double>(n.Y), nz = static_cast<double>(n.Z);
    const auto pitch =
        static_cast<long double>(static_cast<float>(-ArcTan2(nz, std::sqrt(nx * nx + ny * ny))));
    const auto yaw = static_cast<long double>(static_cast<float>(ArcTan2(ny, nx)));
    const auto sp = static_cast<float>(std::sin(pitch)), cp = static_cast<float>(std::cos(pitch));
    const auto sy = static_cast<float>(std::sin(yaw)), cy = static_cast<float>(std::cos(yaw));
    TVector u{-sy, cy, 0.0f};
    const TVector v{-sp * cy, -sp * sy, -cp};

    TMatrix m;
    if (dominant == AxisZ) {
        m = AxisAngleMatrix(n, plane.Rotation - 90.0f);
    } else if (dominant == AxisY && n.Y > 0.0f) {
        u = VectorScale(u, -1.0f);
        m = AxisAngleMatrix(n, -plane.Rotation);
    } else {
        m = AxisAngleMatrix(n, plane.Rotation);
    }
    plane.UAxis = TransformPoint(u, m);
    plane.VAxis = TransformPoint(v, m);
}

void TLevelMap::ComputeTexCoords(const TMapPlane& plane, const TVector& point, std::int32_t textureIndex,
                                 float& s, float& t) const {
    s = 0.0f;
    t = 0.0f;
    if (textureIndex < 0 || static_cast<std::size_t>(textureIndex) >= Textures.size()) return;
    const TMapTexture& tex = Textures[static_cast<std::size_t>(textureIndex)];
    if (tex.Name.empty()) return;
    const auto w = static_cast<float>(tex.Width);
    const auto h = static_cast<float>(tex.Height);
    s = VectorDot(point, plane.UAxis) / w / plane.ScaleX - plane.OffsetX / w;
    t = VectorDot(point, plane.VAxis) / h / plane.ScaleY + plane.OffsetY / h;
    s = 1.0f - s;
    t = 1.0f - t;
}

void TLevelMap::BuildPolygons(std::vector<TMapPlane>& planes) {
    const std::size_t n = planes.size();
    if (n < 3) return;
    std::vector<TPlane> eq(n);
    for (std::size_t i = 0; i < n; ++i)
        eq[i] = {planes[i].Normal.X, planes[i].Normal.Y, planes[i].Normal.Z, planes[i].Distance};

    // Empty planes (unread lines, collinear points) and planes whose numbers overflowed meet no other plane
    // in a real point: they are left out of the triples at once.
    std::vector<bool> meets(n);
    for (std::size_t i = 0; i < n; ++i) {
        const TPlane& e = eq[i];
        meets[i] = std::isfinite(e.X) && std::isfinite(e.Y) && std::isfinite(e.Z) && std::isfinite(e.D) &&
                   (e.X != 0.0f || e.Y != 0.0f || e.Z != 0.0f);
    }

    // The plane tests this brush may need come out of the map's allowance; a brush beyond it is left out
    // whole.
    std::uint64_t used = 0;
    for (std::size_t i = 0; i < n; ++i)
        used += meets[i] ? 1u : 0u;
    const std::uint64_t tests = used < 3 ? 0 : used * (used - 1) * (used - 2) / 6 * n;
    if (tests > PlaneTestsLeft_) {
        ++BrushesOverWorkLimit;
        return;
    }
    PlaneTestsLeft_ -= tests;

    // The planes in the order the outside test tries them: the plane that last put a point outside is tried
    // first, since it usually does so again. The test's answer does not depend on the order.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;

    std::vector<TVectorList> corners(n);
    for (std::size_t a = 0; a + 2 < n; ++a) {
        if (!meets[a]) continue;
        for (std::size_t b = a + 1; b + 1 < n; ++b) {
            if (!meets[b]) continue;
            for (std::size_t c = b + 1; c < n; ++c) {
                if (!meets[c]) continue;
                TVector p;
                if (!IntersectPlanes(eq[a], eq[b], eq[c], p)) continue;
                // Planes whose numbers overflowed (a NaN or infinite normal) meet in no real point. Such a
                // "point" would match no corner and pass every outside test, so it would be added once per
                // triple and pile up without bound.
                if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) continue;
                bool outside = false;
                for (std::size_t o = 0; o < n; ++o) {
                    const std::size_t k = order[o];
                    if (k == a || k == b || k == c) continue;
                    if (VectorDot(planes[k].Normal, p) - planes[k].Distance > 0.0f) {
                        outside = true;
                        std::swap(order[o], order[0]);
                        break;
                    }
                }
                if (outside) continue;
                for (const std::size_t idx : {a, b, c})
                    if (!HasPoint(corners[idx], p)) AddPoint(corners[idx], p);
            }
        }
    }

    for (std::size_t i = 0; i < n; ++i) {
        TVectorList& pts = corners[i];
        if (pts.size() <= 2) continue;
        TMapPlane& plane = planes[i];
        SortWinding(pts, plane.Normal);
        ComputeTextureAxes(plane);
        Faces.push_back({plane.Normal, static_cast<std::int32_t>(pts.size()), VertexCount, plane.TextureIndex,
                         plane.TextureName});
        FaceCount = static_cast<std::int32_t>(Faces.size());
        for (const TVector& p : pts) {
            TMapVertex v;
            v.Normal = plane.Normal;
            v.Position = p;
            ComputeTexCoords(plane, p, plane.TextureIndex, v.S, v.T);
            Vertices.push_back(v);
        }
        VertexCount = static_cast<std::int32_t>(Vertices.size());
    }
}

} // namespace tarvel
