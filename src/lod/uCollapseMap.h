// Level of detail of a skeletal mesh: the collapse map of a surface lists, per vertex, the lower-numbered
// vertex it merges into; a surface shown with m vertices draws every vertex at or beyond m where its chain of
// merges first drops below m.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvel {

class TMDM;

// The vertex drawn in place of vertex index when the surface keeps kept vertices: 0 when kept is 0 or less;
// otherwise index followed along the collapse map until it is below kept. A chain that does not come down
// (a map that names a vertex itself, or a later one) ends at vertex 0, as does an index outside the surface.
std::uint32_t MapVertex(const TMDM& model, int surface, std::uint32_t index, std::int64_t kept);

// MapVertex for every vertex of the surface at once (entry i for vertex i), in time linear in the vertex
// count however long the chains are; out keeps its storage between calls.
void BuildVertexMap(const TMDM& model, int surface, std::int64_t kept, std::vector<std::uint32_t>& out);

} // namespace tarvel
