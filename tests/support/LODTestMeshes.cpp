/*
 * Generates triangle meshes for the level-of-detail tests: bumpy and flat grids, closed tori and
 * spheres, an open cone, a grid with deliberate defects and random triangle soup. Every builder
 * fills positions first or alongside the triangles that index them, and names the mesh after its
 * parameters so that a failing case can be built again. The seeded ones draw from one generator in
 * a fixed sequence of calls, so adding, dropping or moving a draw changes everything generated
 * after it.
 */
#include "support/LODTestMeshes.h"

#include <cmath>

namespace lodtest {

using namespace tarvel;

namespace {

// A small generator with the same output everywhere (the standard distributions may differ between
// libraries).
class TRandom {
  public:
    // The product wraps in 32 bits before it is widened, which spreads neighbouring seeds far
    // apart: seed 0 starts at 12345, seed 1 at 2654448106.
    explicit TRandom(std::uint32_t seed) : State(seed * 2654435761u + 12345u) {}
    std::uint32_t Next() {
        // A linear congruential step modulo 2^64. The low bits of such a generator repeat after
        // short periods, so only the top 31 bits are handed out.
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(State >> 33);
    }
    // In [0, 1).
    float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
    // For n = 0 it returns 0 without dividing and without advancing the state.
    std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : Next() % n; }

  private:
    std::uint64_t State;
};

// "kind AxB seed S".
std::string MeshName(const char* kind, std::uint32_t a, std::uint32_t b, std::uint32_t seed,
                     const char* by = "x") {
    return std::string(kind) + " " + std::to_string(a) + by + std::to_string(b) + " seed " +
           std::to_string(seed);
}

TMDMTriangle Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return TMDMTriangle{{a, b, c}};
}

// Appends (columns + 1) * (rows + 1) vertices row by row, then two triangles per cell. The indexes
// count from 0, so m must not hold any positions yet.
void AddGrid(TLODMesh& m, std::uint32_t columns, std::uint32_t rows, TRandom& r, float bump) {
    for (std::uint32_t y = 0; y <= rows; ++y)
        for (std::uint32_t x = 0; x <= columns; ++x) {
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            // z takes its random number before x and y take theirs; swapping these lines would
            // give other meshes for the same seed.
            const float z = bump * (std::sin(fx * 0.7f) * std::cos(fy * 0.5f) + 0.3f * r.Unit());
            m.Positions.push_back({fx + 0.2f * r.Unit(), fy + 0.2f * r.Unit(), z});
        }
    const std::uint32_t w = columns + 1;
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < columns; ++x) {
            // a is the cell's first corner and a + w the one in the next row. With 3 columns w is
            // 4, so cell (1, 2) has a = 9 and the triangles 9, 10, 14 and 9, 14, 13.
            const std::uint32_t a = y * w + x;
            m.Triangles.push_back(Tri(a, a + 1, a + w + 1));
            m.Triangles.push_back(Tri(a, a + w + 1, a + w));
        }
}

} // namespace

TLODMesh Grid(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed) {
    TLODMesh m;
    m.Name = MeshName("grid", columns, rows, seed);
    TRandom r(seed);
    AddGrid(m, columns, rows, r, 1.0f);
    return m;
}

TLODMesh Torus(std::uint32_t rings, std::uint32_t segments, std::uint32_t seed) {
    TLODMesh m;
    m.Name = MeshName("torus", rings, segments, seed);
    TRandom r(seed);
    const float pi2 = 6.2831853f;
    for (std::uint32_t i = 0; i < rings; ++i)
        for (std::uint32_t j = 0; j < segments; ++j) {
            const float u = pi2 * static_cast<float>(i) / static_cast<float>(rings);
            const float v = pi2 * static_cast<float>(j) / static_cast<float>(segments);
            const float tube = 10.0f + r.Unit();
            m.Positions.push_back({(40.0f + tube * std::cos(v)) * std::cos(u),
                                   (40.0f + tube * std::cos(v)) * std::sin(u), tube * std::sin(v)});
        }
    for (std::uint32_t i = 0; i < rings; ++i)
        for (std::uint32_t j = 0; j < segments; ++j) {
            const std::uint32_t a = i * segments + j;
            // The modulo joins the last segment to the first, and below the last ring to the
            // first, so no vertex is doubled at a seam and the surface has no border. That takes
            // at least 3 rings and 3 segments; with fewer, neighbours coincide.
            const std::uint32_t b = i * segments + (j + 1) % segments;
            const std::uint32_t c = ((i + 1) % rings) * segments + j;
            const std::uint32_t d = ((i + 1) % rings) * segments + (j + 1) % segments;
            m.Triangles.push_back(Tri(a, b, d));
            m.Triangles.push_back(Tri(a, d, c));
        }
    return m;
}

TLODMesh Sphere(std::uint32_t rings, std::uint32_t segments, std::uint32_t seed) {
    TLODMesh m;
    m.Name = MeshName("sphere", rings, segments, seed);
    TRandom r(seed);
    const float pi = 3.14159265f;
    m.Positions.push_back({0.0f, 0.0f, 20.0f});
    // Rings 1 to rings - 1 lie between the poles, each of which is a single vertex: rings = 4 and
    // segments = 6 make 3 * 6 + 2 = 20 vertices. rings must be at least 2, or there is no ring for
    // the caps to join.
    for (std::uint32_t i = 1; i < rings; ++i)
        for (std::uint32_t j = 0; j < segments; ++j) {
            const float t = pi * static_cast<float>(i) / static_cast<float>(rings);
            const float p = 2.0f * pi * static_cast<float>(j) / static_cast<float>(segments);
            const float radius = 20.0f + 0.5f * r.Unit();
            m.Positions.push_back({radius * std::sin(t) * std::cos(p), radius * std::sin(t) * std::sin(p),
                                   radius * std::cos(t)});
        }
    // Read before the push, the size is the index the south pole is about to get.
    const auto south = static_cast<std::uint32_t>(m.Positions.size());
    m.Positions.push_back({0.0f, 0.0f, -20.0f});
    // Index 0 is the north pole, so ring 1 starts at 1. j may run one past the end and wraps: with
    // 6 segments at(2, 6) is 7, the same as at(2, 0).
    auto at = [&](std::uint32_t ring, std::uint32_t j) { return 1 + (ring - 1) * segments + j % segments; };
    for (std::uint32_t j = 0; j < segments; ++j) {
        m.Triangles.push_back(Tri(0, at(1, j), at(1, j + 1)));
        // The corners run the other way round than in the north cap, so that both caps face
        // outwards like the bands between them.
        m.Triangles.push_back(Tri(south, at(rings - 1, j + 1), at(rings - 1, j)));
    }
    for (std::uint32_t i = 1; i + 1 < rings; ++i)
        for (std::uint32_t j = 0; j < segments; ++j) {
            m.Triangles.push_back(Tri(at(i, j), at(i + 1, j), at(i + 1, j + 1)));
            m.Triangles.push_back(Tri(at(i, j), at(i + 1, j + 1), at(i, j + 1)));
        }
    return m;
}

TLODMesh Damaged(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed) {
    TLODMesh m;
    m.Name = MeshName("damaged", columns, rows, seed);
    TRandom r(seed);
    TLODMesh grid;
    AddGrid(grid, columns, rows, r, 0.5f);
    m.Positions = grid.Positions;
    for (const TMDMTriangle& t : grid.Triangles) {
        // One draw per triangle picks at most one defect, each with a chance of about 1 in 20. The
        // original triangle is kept in all cases but the hole, so the extra one comes on top of
        // it.
        const std::uint32_t roll = r.Below(20);
        if (roll == 0) continue; // a hole
        m.Triangles.push_back(t);
        if (roll == 1) m.Triangles.push_back(t);                                             // duplicate
        if (roll == 2) m.Triangles.push_back(Tri(t.Indexes[0], t.Indexes[2], t.Indexes[1])); // flipped
        if (roll == 3) m.Triangles.push_back(Tri(t.Indexes[0], t.Indexes[0], t.Indexes[1])); // degenerate
    }
    // Unused vertices, some on top of used ones.
    for (std::uint32_t i = 0; i < 1 + columns / 4; ++i)
        m.Positions.push_back(r.Below(2)
                                  ? m.Positions[r.Below(static_cast<std::uint32_t>(m.Positions.size()))]
                                  : TVector{r.Unit(), r.Unit(), r.Unit()});
    return m;
}

TLODMesh Soup(std::uint32_t vertices, std::uint32_t triangles, std::uint32_t seed) {
    TLODMesh m;
    m.Name = MeshName("soup", vertices, triangles, seed, "/");
    TRandom r(seed);
    for (std::uint32_t i = 0; i < vertices; ++i)
        m.Positions.push_back({10.0f * r.Unit(), 10.0f * r.Unit(), 10.0f * r.Unit()});
    // Nothing keeps the corners apart, so a triangle may repeat a vertex and an edge may belong to
    // many triangles. vertices must be at least 1 for the indexes to name a vertex.
    for (std::uint32_t i = 0; i < triangles; ++i)
        m.Triangles.push_back(Tri(r.Below(vertices), r.Below(vertices), r.Below(vertices)));
    return m;
}

// The same cells as AddGrid, but without random numbers: z is exactly 0 everywhere, so all
// triangles lie in one plane.
TLODMesh FlatGrid(std::uint32_t columns, std::uint32_t rows) {
    TLODMesh m;
    m.Name = "flat grid " + std::to_string(columns) + "x" + std::to_string(rows);
    for (std::uint32_t y = 0; y <= rows; ++y)
        for (std::uint32_t x = 0; x <= columns; ++x)
            m.Positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f});
    const std::uint32_t w = columns + 1;
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < columns; ++x) {
            const std::uint32_t a = y * w + x;
            m.Triangles.push_back(Tri(a, a + 1, a + w + 1));
            m.Triangles.push_back(Tri(a, a + w + 1, a + w));
        }
    return m;
}

TLODMesh Cone(std::uint32_t rim) {
    TLODMesh m;
    m.Name = "cone " + std::to_string(rim);
    m.Positions.push_back({0.0f, 0.0f, 30.0f});
    for (std::uint32_t i = 0; i < rim; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(rim);
        m.Positions.push_back({10.0f * std::cos(a), 10.0f * std::sin(a), 0.0f});
        // The second rim corner is mostly added one round later; the last triangle wraps to the
        // first one, with rim = 3 as (0, 3, 1). No base is made, so the rim stays an open border.
        m.Triangles.push_back(Tri(0, 1 + i, 1 + (i + 1) % rim));
    }
    return m;
}

TLODMesh BenchmarkSurface(std::uint32_t vertices) {
    // rings x segments close to the count asked for, rings about twice the segments.
    auto segments = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(vertices) / 2.0));
    // Fewer than 3 segments would not form a tube.
    if (segments < 3) segments = 3;
    // Rounded up, so the torus has at least the vertices asked for: 1000 gives 22 segments and 46
    // rings, 1012 vertices.
    const std::uint32_t rings = (vertices + segments - 1) / segments;
    return Torus(rings, segments, 7);
}

} // namespace lodtest
