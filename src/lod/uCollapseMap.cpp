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

void BuildVertexMap(const TMDM& model, int surface, std::int64_t kept, std::vector<std::uint32_t>& out) {
    out.clear();
    if (surface < 0 || static_cast<std::size_t>(surface) >= model.Surfaces.size()) return;
    const TMDMSurface& s = model.Surfaces[static_cast<std::size_t>(surface)];
    const TMDMCollapseMap& map = s.CollapseMap;
    const std::size_t count = s.Vertices.size();
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (kept <= 0) {
            out[i] = 0;
        } else if (static_cast<std::int64_t>(i) < kept) {
            out[i] = static_cast<std::uint32_t>(i);
        } else {
            // A chain goes down: the vertex merged into is already mapped.
            const std::uint32_t next = i < map.size() ? map[i] : 0;
            out[i] = next < i ? out[next] : 0;
        }
    }
}

} // namespace tarvel
