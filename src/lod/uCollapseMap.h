// Level of detail of a skeletal mesh. TCollapseMap orders the vertices of each surface from most to least
// important by progressive edge collapse (the vertex whose removal changes the surface least merges into a
// neighbour, again and again until none is left) and writes the collapse map: per vertex the lower-numbered
// vertex it merges into. A surface shown with m vertices draws every vertex at or beyond m where its chain of
// merges first drops below m (MapVertex).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "math/u3DTypes.h"
#include "models/uMDM.h"

namespace tarvel {

class TMDX;

// The vertex drawn in place of vertex index when the surface keeps kept vertices: 0 when kept is 0 or less;
// otherwise index followed along the collapse map until it is below kept. A chain that does not come down
// (a map that names a vertex itself, or a later one) ends at vertex 0, as does an index outside the surface.
std::uint32_t MapVertex(const TMDM& model, int surface, std::uint32_t index, std::int64_t kept);

// MapVertex for every vertex of the surface at once (entry i for vertex i), in time linear in the vertex
// count however long the chains are; out keeps its storage between calls.
void BuildVertexMap(const TMDM& model, int surface, std::int64_t kept, std::vector<std::uint32_t>& out);

// Asked now and then during a long calculation: false stops it.
using TKeepGoing = std::function<bool()>;

// Vertices ordered by (rank, cost, index), lowest first, each at most once; a vertex's key can be changed in
// place.
class TVertexHeap {
  public:
    void Reset(std::size_t vertices);
    bool Empty() const { return Items.empty(); }
    std::int32_t Top() const { return Items.front().Id; }
    // Files the vertex under that rank and cost, or moves it there.
    void Set(std::int32_t id, std::int32_t rank, float cost);
    void Remove(std::int32_t id);

  private:
    struct TItem {
        std::int32_t Rank;
        float Cost;
        std::int32_t Id;
    };
    static bool Before(const TItem& a, const TItem& b) {
        if (a.Rank != b.Rank) return a.Rank < b.Rank;
        return a.Cost < b.Cost || (!(b.Cost < a.Cost) && a.Id < b.Id);
    }
    void Up(std::size_t i);
    void Down(std::size_t i);
    void Place(std::size_t i, const TItem& item);
    std::vector<TItem> Items;
    std::vector<std::int32_t> Where; // position in Items per vertex, -1 when not filed
};

// A vertex of the surface being reduced. Vertices and triangles refer to one another by their index in the
// vertex and triangle arrays of the reduction.
struct TcmVertex {
    std::int32_t Id = 0; // index in the surface before reordering
    TVector Position;
    bool Border = false; // kept up to date whenever its triangles change
    bool Alive = true;
    float Cost = 0.0f;                // of its cheapest collapse
    std::int32_t CollapseTarget = -1; // the neighbour of that collapse, -1 for none
    std::vector<std::int32_t>
        Neighbors;                   // vertices sharing a live triangle with it, each once, in order added
    std::vector<std::int32_t> Faces; // live triangles using it, in order added
    // With few triangles, per neighbour (same order): bit k set when its triangle k contains that neighbour.
    // Made with the border state, so valid until its triangles change; empty otherwise.
    std::vector<std::uint32_t> SideMasks;
};

struct TcmTriangle {
    std::int32_t Vertices[3] = {0, 0, 0};
    TVector Normal; // PlaneNormal of the three positions in order; a zero vector stays zero
    bool Alive = true;
};

class TCollapseMap {
  public:
    // One reduction per surface index; surfaces beyond the 32nd are left as they are.
    static constexpr std::size_t MaxSurfaces = TMDM::LODTableSize;

    // Per surface index: the vertices left when only border vertices remained, -1 while that has not happened
    // (0 after a reduction in which it never happened).
    std::array<std::int32_t, MaxSurfaces> BorderCounts;
    // Per surface of the model (the last CalculateLOD): the posed positions, the triangles, the new index of
    // every vertex and the collapse map in the new numbering.
    std::vector<std::vector<TVector>> Positions;
    std::vector<std::vector<TMDMTriangle>> Triangles;
    std::vector<std::vector<std::int32_t>> Permutations;
    std::vector<std::vector<std::int32_t>> CollapseMaps;
    // The last BuildCollapseMap: the cost of each vertex's collapse when it was removed, by new index (how
    // much the surface changes at each level of detail).
    std::vector<float> RemovalCosts;

    TCollapseMap();

    // Poses the animation at frame and fills the level-of-detail data of the model: each surface (up to the
    // 32nd) reordered most important vertex first, its collapse map, its minimum LOD and LOD table entry set
    // to its border count; the header's LOD scale 1 and bias 0. False, with the model unchanged, when the
    // frame is not in the animation or keepGoing answered false; every surface is worked out before the
    // model changes.
    bool CalculateLOD(TMDM& model, const TMDX& animation, std::uint32_t frame,
                      const TKeepGoing& keepGoing = {});

    // The reduction of surface index 0..31: permutation (new index of each vertex) and collapse map
    // (collapse target of each vertex in the new numbering), one entry per position; sets the surface's
    // border count. Triangles with a repeated vertex, or a vertex outside the positions, take no part. A
    // vertex left without a target while triangles still use it (every collapse would cost 1000000 or
    // more) is removed together with those triangles. False for another surface index, and when keepGoing
    // answered false (the outputs are then incomplete).
    bool BuildCollapseMap(const std::vector<TVector>& positions, const std::vector<TMDMTriangle>& triangles,
                          int surface, std::vector<std::int32_t>& permutation,
                          std::vector<std::int32_t>& collapseMap, const TKeepGoing& keepGoing = {});

  private:
    // False once the caller's keepGoing said stop (it is asked when enough work was done since last time).
    bool MayGoOn();
    // The cost of moving u onto its neighbour v, whose sides (the triangles of u that contain v) are given.
    float EdgeCollapseCost(const TcmVertex& u, const TcmVertex& v, std::span<const std::int32_t> sides,
                           float below);
    bool IsBorderVertex(const TcmVertex& v);
    // Makes the vertex's side masks (when it has few triangles) and returns its border state.
    bool UpdateSides(TcmVertex& v);
    // Counts holds 1 + each neighbour's place in v's list for a moment (it is all zero between uses).
    void MarkNeighbours(const TcmVertex& v);
    void UnmarkNeighbours(const TcmVertex& v);
    void VertexCollapseCost(TcmVertex& v);
    std::int32_t CheapestVertex(int surface);
    void CollapseVertex(std::int32_t u, std::int32_t v);
    void RemoveTriangle(std::int32_t t);
    void RemoveVertex(std::int32_t u);
    void ReplaceVertex(std::int32_t t, std::int32_t oldVertex, std::int32_t newVertex);
    bool ShareTriangle(std::int32_t a, std::int32_t b) const;
    void ComputeNormal(TcmTriangle& t) const;
    // Files the vertex again under its current cost, target and border state (or nowhere once removed).
    void File(const TcmVertex& v);

    // The reduction in progress.
    std::vector<TcmVertex> Vertices;
    std::vector<TcmTriangle> Faces;
    std::int32_t Left = 0;
    // The candidates for the next collapse: vertices without a target by index; the vertices with a target
    // by (border vertex or not, cost, index), so that the first is the cheapest that is not a border vertex
    // while there is one, else the cheapest of all.
    TVertexHeap NoTarget; // all filed with rank 0 and cost 0: by index
    TVertexHeap WithTarget;
    std::vector<std::int32_t> Counts; // scratch for the border test, all zero between uses
    // Scratch for a vertex of many triangles: the sides of its neighbours one after the other, where each
    // neighbour's begin, and where the next side of each goes while they are made.
    std::vector<std::int32_t> Sides;
    std::vector<std::size_t> SideStart, SideFill;
    std::vector<std::int32_t> Remembered; // scratch: the neighbours of the vertex being removed
    std::uint64_t Work = 0;               // triangles looked at since keepGoing was last asked
    const TKeepGoing* Asking = nullptr;
    bool Stopped = false;
};

// Moves every vertex j of the surface to permutation[j] and renumbers the triangles likewise (entries that
// are not a valid permutation of the surface's vertices leave the surface unchanged: false).
bool PermuteVertices(TMDMSurface& surface, const std::vector<std::int32_t>& permutation);

} // namespace tarvel
