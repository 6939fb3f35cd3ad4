// Reading the sections of a skinned surface that MDM and MDS lay out alike: after the 176-byte block, the
// vertices (fields, then their weights), the triangles, the collapse map and the bone references, each at its
// offset from the surface start. The vertex fields are the only difference (24 bytes in an MDM, 32 in an
// MDS).
#pragma once

#include <cstdint>

#include "io/BinaryReader.h"

namespace tarvel {

// Reads the sections of surface s (its block already read) starting at start. False on a short read, a budget
// overrun, or a triangle corner or collapse-map entry not below the vertex count.
template <typename TVertexFields, typename TSurface>
bool ReadSkinnedSurfaceSections(TBudgetReader& in, std::uint64_t start, TSurface& s) {
    if (s.NumVerts > 0) {
        if (!in.SeekTo(start + s.OfsVerts) || !in.Take(s.NumVerts, sizeof(TVertexFields))) return false;
        s.Vertices.resize(s.NumVerts);
        for (auto& v : s.Vertices) {
            TVertexFields& fields = v;
            if (!in.R.Read(fields)) return false;
            if (v.NumWeights > 0 && !in.ReadArray(v.Weights, v.NumWeights)) return false;
        }
    }
    if (s.NumTriangles > 0) {
        if (!in.SeekTo(start + s.OfsTriangles) || !in.ReadArray(s.Triangles, s.NumTriangles)) return false;
        for (const auto& t : s.Triangles)
            for (std::uint32_t i : t.Indexes)
                if (i >= s.NumVerts) return false;
    }
    if (s.NumVerts > 0) {
        if (!in.SeekTo(start + s.OfsCollapseMap) || !in.ReadArray(s.CollapseMap, s.NumVerts)) return false;
        // Each entry names the vertex that this one merges into.
        for (std::uint32_t c : s.CollapseMap)
            if (c >= s.NumVerts) return false;
    }
    return s.NumBoneRefs == 0 ||
           (in.SeekTo(start + s.OfsBoneRefs) && in.ReadArray(s.BoneRefs, s.NumBoneRefs));
}

} // namespace tarvel
