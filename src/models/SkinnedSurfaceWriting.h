// Writing the sections of a skinned surface that MDM and MDS lay out alike: the 176-byte block, then the
// vertices (fields, then their weights), the triangles, the collapse map and the bone references, one after
// another. The vertex fields are the only difference (24 bytes in an MDM, 32 in an MDS).
#pragma once

#include <cstdint>
#include <vector>

#include "models/uMDM.h"

namespace tarvel {

// True when every array of surface s holds as many entries as its count says, each vertex's weights too.
template <typename TSurface> bool SkinnedSurfaceConsistent(const TSurface& s) {
    const auto holds = [](const auto& v, std::uint32_t count) { return v.size() == count; };
    if (!holds(s.Vertices, s.NumVerts) || !holds(s.Triangles, s.NumTriangles) ||
        !holds(s.CollapseMap, s.NumVerts) || !holds(s.BoneRefs, s.NumBoneRefs))
        return false;
    for (const auto& v : s.Vertices)
        if (!holds(v.Weights, v.NumWeights)) return false;
    return true;
}

// Bytes of the block and the vertices of surface s: where its triangles start.
template <typename TVertexFields, typename TSurface>
std::uint64_t SkinnedSurfaceTrianglesAt(const TSurface& s) {
    std::uint64_t n = sizeof(TMDMSurfaceFields);
    for (const auto& v : s.Vertices)
        n += sizeof(TVertexFields) + sizeof(TMDMWeight) * v.NumWeights;
    return n;
}

// Bytes of surface s as written.
template <typename TVertexFields, typename TSurface> std::uint64_t SkinnedSurfaceSize(const TSurface& s) {
    return SkinnedSurfaceTrianglesAt<TVertexFields>(s) + sizeof(TMDMTriangle) * s.NumTriangles +
           4ull * s.NumVerts + 4ull * s.NumBoneRefs;
}

// Sets the offsets of surface s for a file that places it at byte at, and moves at past it. The surface's
// header offset is a negative 32-bit number, so false (nothing changed) when the surface would end beyond
// 2 GiB.
template <typename TVertexFields, typename TSurface>
bool PlaceSkinnedSurface(TSurface& s, std::uint64_t& at) {
    const std::uint64_t triangles = SkinnedSurfaceTrianglesAt<TVertexFields>(s);
    const std::uint64_t collapseMap = triangles + sizeof(TMDMTriangle) * s.NumTriangles;
    const std::uint64_t boneRefs = collapseMap + 4ull * s.NumVerts;
    const std::uint64_t size = boneRefs + 4ull * s.NumBoneRefs;
    if (at + size > INT32_MAX) return false;
    s.OfsHeader = -static_cast<std::int32_t>(at);
    s.OfsVerts = static_cast<std::uint32_t>(sizeof(TMDMSurfaceFields));
    s.OfsTriangles = static_cast<std::uint32_t>(triangles);
    s.OfsCollapseMap = static_cast<std::uint32_t>(collapseMap);
    s.OfsBoneRefs = static_cast<std::uint32_t>(boneRefs);
    s.OfsEnd = static_cast<std::uint32_t>(size);
    at += size;
    return true;
}

// Writes surface s (placed and consistent) to sink; false when the sink refuses a write.
template <typename TVertexFields, typename Sink, typename TSurface>
bool WriteSkinnedSurface(Sink& sink, const TSurface& s) {
    const TMDMSurfaceFields& block = s;
    if (!sink.Write(&block, sizeof(TMDMSurfaceFields))) return false;
    for (const auto& v : s.Vertices) {
        const TVertexFields& fields = v;
        if (!sink.Write(&fields, sizeof(TVertexFields))) return false;
        if (v.NumWeights > 0 && !sink.Write(v.Weights.data(), sizeof(TMDMWeight) * v.NumWeights))
            return false;
    }
    if (s.NumTriangles > 0 && !sink.Write(s.Triangles.data(), sizeof(TMDMTriangle) * s.NumTriangles))
        return false;
    if (s.NumVerts > 0 && !sink.Write(s.CollapseMap.data(), 4ull * s.NumVerts)) return false;
    return s.NumBoneRefs == 0 || sink.Write(s.BoneRefs.data(), 4ull * s.NumBoneRefs);
}

} // namespace tarvel
