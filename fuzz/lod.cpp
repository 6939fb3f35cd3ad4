// The level-of-detail reduction of a fuzzed surface, checked against the plain method: the input makes up to
// 64 vertices on a coarse grid of whole and quarter units (many equal lengths and flat stretches, so the ties
// decide) or, when its first byte is odd, from raw floats (not-a-number, infinities), then triangles from the
// remaining bytes, three vertex numbers each.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lod/uCollapseMap.h"
#include "support/ReferenceCollapseMap.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool raw = data[0] & 1;
    const std::size_t n = data[1] % 65;
    data += 2;
    size -= 2;
    std::vector<TVector> positions(n);
    for (TVector& p : positions) {
        float c[3] = {0.0f, 0.0f, 0.0f};
        for (float& x : c) {
            if (raw && size >= 4) {
                std::memcpy(&x, data, 4);
                data += 4;
                size -= 4;
            } else if (!raw && size >= 1) {
                x = static_cast<float>(static_cast<std::int8_t>(*data)) / 4.0f;
                ++data;
                --size;
            }
        }
        p = {c[0], c[1], c[2]};
    }
    std::vector<TMDMTriangle> triangles;
    for (; size >= 3 && triangles.size() < 160; data += 3, size -= 3)
        triangles.push_back(TMDMTriangle{{data[0], data[1], data[2]}});

    TCollapseMap lod;
    std::vector<std::int32_t> permutation, collapseMap;
    if (!lod.BuildCollapseMap(positions, triangles, 0, permutation, collapseMap)) std::abort();
    const lodtest::TReferenceReduction plain = lodtest::ReferenceCollapseMap(positions, triangles);
    if (permutation != plain.Permutation || collapseMap != plain.CollapseMap ||
        lod.BorderCounts[0] != plain.BorderCount)
        std::abort();
    for (std::size_t i = 0; i < n; ++i)
        if (collapseMap[i] < 0 || (i > 0 && static_cast<std::size_t>(collapseMap[i]) >= i) ||
            (i == 0 && collapseMap[i] != 0))
            std::abort();
    return 0;
}
