// Surfaces for the level-of-detail tests and benchmarks: grids with borders, closed shapes, and meshes with
// holes, degenerate and duplicate triangles and unused vertices, all made from a seed (the same surface on
// every machine).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "math/u3DTypes.h"
#include "models/uMDM.h"

namespace lodtest {

struct TLODMesh {
    std::string Name;
    std::vector<tarvel::TVector> Positions;
    std::vector<tarvel::TMDMTriangle> Triangles;
};

// A bumpy open grid of (columns + 1) x (rows + 1) vertices, two triangles per cell.
TLODMesh Grid(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed);
// A closed torus: rings x segments vertices, no border anywhere.
TLODMesh Torus(std::uint32_t rings, std::uint32_t segments, std::uint32_t seed);
// A closed sphere with a vertex at each pole (fans of triangles there).
TLODMesh Sphere(std::uint32_t rings, std::uint32_t segments, std::uint32_t seed);
// A grid with cells left out (holes), triangles with a repeated vertex, duplicated and flipped triangles and
// vertices no triangle uses.
TLODMesh Damaged(std::uint32_t columns, std::uint32_t rows, std::uint32_t seed);
// Random triangles over few vertices: edges shared by many triangles, nothing like a surface.
TLODMesh Soup(std::uint32_t vertices, std::uint32_t triangles, std::uint32_t seed);
// A flat grid on whole-number coordinates: many equal costs, so the ties decide.
TLODMesh FlatGrid(std::uint32_t columns, std::uint32_t rows);

// A cone: one apex with a fan of rim triangles round it, the rim open. The worst case of the reduction: the
// vertex left holding the fan has its cost worked out again after every collapse of the rim.
TLODMesh Cone(std::uint32_t rim);

// A mesh of that many vertices as the benchmark uses: a bumpy closed torus.
TLODMesh BenchmarkSurface(std::uint32_t vertices);

} // namespace lodtest
