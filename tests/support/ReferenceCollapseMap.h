// The collapse-map reduction written the plain way, step by step as the method reads: vertex and triangle
// objects linked by pointers, lists scanned from the front at every step, the border test walked afresh each
// time. Quadratic per surface; it is what the production reduction must match bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "math/u3DTypes.h"
#include "models/uMDM.h"

namespace lodtest {

struct TReferenceReduction {
    std::vector<std::int32_t> Permutation; // new index of each vertex
    std::vector<std::int32_t> CollapseMap; // in the new numbering
    std::vector<float> RemovalCosts;       // cost of each vertex when removed, by new index
    std::int32_t BorderCount = -1;
};

TReferenceReduction ReferenceCollapseMap(const std::vector<tarvel::TVector>& positions,
                                         const std::vector<tarvel::TMDMTriangle>& triangles);

} // namespace lodtest
