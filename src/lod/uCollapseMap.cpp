#include "lod/uCollapseMap.h"

#include "models/uMDM.h"

namespace tarvel {

std::uint32_t MapVertex(const TMDM& model, int surface, std::uint32_t index, std::int64_t kept) {
    if (kept <= 0 || surface < 0 || static_cast<std::size_t>(surface) >= model.Surfaces.size()) return 0;
    const TMDMCollapseMap& map = model.Surfaces[static_cast<std::size_t>(surface)].CollapseMap;
    std::uint32_t a = index;
    // Every step must go down: at most one step per vertex.
    for (std::size_t steps = 0; static_cast<std::int64_t>(a) >= kept; ++steps) {
        if (a >= map.size() || steps > map.size()) return 0;
        const std::uint32_t next = map[a];
        if (next >= a) return 0;
        a = next;
    }
    return a;
}

} // namespace tarvel
