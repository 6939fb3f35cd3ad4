// Reading the sections of a skinned surface that MDM and MDS lay out alike: after the 176-byte block, the
// vertices (fields, then their weights), the triangles, the collapse map and the bone references, each at its
// offset from the surface start. The vertex fields are the only difference (24 bytes in an MDM, 32 in an
// MDS).
#pragma once

#include <cstdint>
#include <string>

#include "io/BinaryReader.h"
#include "models/LoadReason.h"

namespace tarvel {

// Reads the sections of surface s (its block already read) starting at start. False on a short read, a budget
// overrun, or a triangle corner or collapse-map entry not below the vertex count; why then tells which, under
// the name section() gives (`surface 2 "body"`), made only when a check fails.
template <typename TVertexFields, typename TSurface, typename TSection>
bool ReadSkinnedSurfaceSections(TBudgetReader& in, std::uint64_t start, TSurface& s, const TSection& section,
                                std::string& why) {
    const std::uint64_t size = in.Size();
    const auto at = [](std::uint64_t offset) { return static_cast<std::int64_t>(offset); };
    if (s.NumVerts > 0) {
        if (!in.SeekTo(start + s.OfsVerts) || !in.Take(s.NumVerts, sizeof(TVertexFields)))
            return Fail(why, SectionReason(section() + ": vertices", at(start + s.OfsVerts), s.NumVerts,
                                           sizeof(TVertexFields), size, true));
        s.Vertices.resize(s.NumVerts);
        for (std::size_t k = 0; k < s.Vertices.size(); ++k) {
            auto& v = s.Vertices[k];
            TVertexFields& fields = v;
            const std::uint64_t p = in.R.Position();
            if (!in.R.Read(fields))
                return Fail(why, SectionReason(section() + ": " + Numbered("vertex", k), at(p), 1,
                                               sizeof(TVertexFields), size));
            if (v.NumWeights > 0 && !in.ReadArray(v.Weights, v.NumWeights))
                return Fail(why,
                            SectionReason(section() + ": " + Numbered("vertex", k) + " weights",
                                          at(in.R.Position()), v.NumWeights, sizeof(v.Weights[0]), size));
        }
    }
    if (s.NumTriangles > 0) {
        if (!in.SeekTo(start + s.OfsTriangles) || !in.ReadArray(s.Triangles, s.NumTriangles))
            return Fail(why, SectionReason(section() + ": triangles", at(start + s.OfsTriangles),
                                           s.NumTriangles, sizeof(s.Triangles[0]), size));
        for (std::size_t t = 0; t < s.Triangles.size(); ++t)
            for (std::uint32_t i : s.Triangles[t].Indexes)
                if (i >= s.NumVerts)
                    return Fail(why,
                                IndexReason(section(), "triangle", t, "refers to", "vertex", i, s.NumVerts));
    }
    if (s.NumVerts > 0) {
        if (!in.SeekTo(start + s.OfsCollapseMap) || !in.ReadArray(s.CollapseMap, s.NumVerts))
            return Fail(why, SectionReason(section() + ": collapse map", at(start + s.OfsCollapseMap),
                                           s.NumVerts, 4, size));
        // Each entry names the vertex that this one merges into.
        for (std::size_t k = 0; k < s.CollapseMap.size(); ++k)
            if (s.CollapseMap[k] >= s.NumVerts)
                return Fail(why, IndexReason(section(), "collapse-map entry", k, "refers to", "vertex",
                                             s.CollapseMap[k], s.NumVerts));
    }
    if (s.NumBoneRefs == 0 || (in.SeekTo(start + s.OfsBoneRefs) && in.ReadArray(s.BoneRefs, s.NumBoneRefs)))
        return true;
    return Fail(why, SectionReason(section() + ": bone references", at(start + s.OfsBoneRefs), s.NumBoneRefs,
                                   4, size));
}

} // namespace tarvel
