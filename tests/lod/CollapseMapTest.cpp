// The vertex a reduced surface draws in place of another: chains of merges followed down below the kept
// count, and maps that do not come down ending at vertex 0 instead of looping.
#include <gtest/gtest.h>

#include "lod/uCollapseMap.h"
#include "models/uMDM.h"

using namespace tarvel;

TEST(CollapseMap, MapVertexFollowsTheChainBelowTheKeptCount) {
    TMDM mdm;
    mdm.Surfaces.resize(1);
    // 5 merges into 3, 3 into 1, 4 into 4 (a map naming the vertex itself), 2 into 0.
    mdm.Surfaces[0].CollapseMap = {0, 0, 0, 1, 4, 3};
    struct TCase {
        int Surface;
        std::uint32_t Index;
        std::int64_t Kept;
        std::uint32_t Expected;
    };
    for (const TCase& c : {TCase{0, 5, 6, 5}, TCase{0, 5, 4, 3}, TCase{0, 5, 2, 1}, TCase{0, 5, 1, 0},
                           TCase{0, 2, 2, 0}, TCase{0, 4, 3, 0}, TCase{0, 5, 0, 0}, TCase{0, 5, -3, 0},
                           TCase{0, 9, 6, 0}, TCase{1, 5, 4, 0}, TCase{-1, 5, 4, 0}})
        EXPECT_EQ(MapVertex(mdm, c.Surface, c.Index, c.Kept), c.Expected)
            << "surface " << c.Surface << " index " << c.Index << " kept " << c.Kept;

    // The whole surface at once gives the same answers.
    mdm.Surfaces[0].Vertices.resize(6);
    std::vector<std::uint32_t> all;
    for (const std::int64_t kept : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
        BuildVertexMap(mdm, 0, kept, all);
        ASSERT_EQ(all.size(), 6u);
        for (std::uint32_t v = 0; v < 6; ++v)
            EXPECT_EQ(all[v], MapVertex(mdm, 0, v, kept)) << "vertex " << v << " kept " << kept;
    }
    BuildVertexMap(mdm, 3, 4, all);
    EXPECT_TRUE(all.empty());
}
