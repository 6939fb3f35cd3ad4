#include "lod/uCollapseMap.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

#include "math/uCalc.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "models/uPose.h"

namespace tarvel {

namespace {

constexpr float NoNeighbourCost = -0.01f;
constexpr float StartCost = 1000000.0f;
constexpr float BorderToInteriorPenalty = 100000.0f;
constexpr float BorderToBorderPenalty = 10000.0f;
// Vertices with at most this many triangles get their costs from a table of triangle pairs.
constexpr std::size_t TableFaces = 24;
// Triangles looked at between two questions whether to go on (some tens of milliseconds of work).
constexpr std::uint64_t WorkBetweenQuestions = std::uint64_t{1} << 24;

// VectorDot and VectorLength of VectorSub, written out here so that the compiler can keep them inline: the
// same operations in the same order, so the same bits.
inline float Dot(const TVector& a, const TVector& b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}

inline float Distance(const TVector& from, const TVector& to) {
    const TVector d{to.X - from.X, to.Y - from.Y, to.Z - from.Z};
    return std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
}

bool Contains(const TcmTriangle& t, std::int32_t v) {
    return t.Vertices[0] == v || t.Vertices[1] == v || t.Vertices[2] == v;
}

// Takes the first occurrence of x out of the list, keeping the order of the rest.
void EraseFirst(std::vector<std::int32_t>& list, std::int32_t x) {
    const auto it = std::find(list.begin(), list.end(), x);
    if (it != list.end()) list.erase(it);
}

void AddOnce(std::vector<std::int32_t>& list, std::int32_t x) {
    if (std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
}

// The penalty of moving a vertex onto a neighbour: from the border inwards, or along the border.
float BorderPenalty(bool fromBorder, bool toBorder) {
    if (!fromBorder) return 0.0f;
    return toBorder ? BorderToBorderPenalty : BorderToInteriorPenalty;
}

// Edge length times curvature, plus the penalty when there is one.
float PenalisedCost(float length, float curvature, float penalty) {
    float cost = length * curvature;
    if (penalty > 0.0f) cost += penalty;
    return cost;
}

} // namespace

TCollapseMap::TCollapseMap() {
    BorderCounts.fill(-1);
}

void TCollapseMap::ComputeNormal(TcmTriangle& t) const {
    t.Normal = PlaneNormal(Vertices[static_cast<std::size_t>(t.Vertices[0])].Position,
                           Vertices[static_cast<std::size_t>(t.Vertices[1])].Position,
                           Vertices[static_cast<std::size_t>(t.Vertices[2])].Position);
}

bool TCollapseMap::ShareTriangle(std::int32_t a, std::int32_t b) const {
    const TcmVertex& va = Vertices[static_cast<std::size_t>(a)];
    const TcmVertex& vb = Vertices[static_cast<std::size_t>(b)];
    // Either list answers; the shorter one is quicker.
    const bool fromA = va.Faces.size() <= vb.Faces.size();
    const std::vector<std::int32_t>& faces = fromA ? va.Faces : vb.Faces;
    const std::int32_t other = fromA ? b : a;
    for (const std::int32_t f : faces)
        if (Contains(Faces[static_cast<std::size_t>(f)], other)) return true;
    return false;
}

void TCollapseMap::MarkNeighbours(const TcmVertex& v) {
    for (std::size_t j = 0; j < v.Neighbors.size(); ++j)
        Counts[static_cast<std::size_t>(v.Neighbors[j])] = static_cast<std::int32_t>(j) + 1;
}

void TCollapseMap::UnmarkNeighbours(const TcmVertex& v) {
    for (const std::int32_t n : v.Neighbors)
        Counts[static_cast<std::size_t>(n)] = 0;
}

bool TCollapseMap::UpdateSides(TcmVertex& v) {
    v.SideMasks.clear();
    if (v.Faces.size() > TableFaces) return IsBorderVertex(v);
    v.SideMasks.assign(v.Neighbors.size(), 0u);
    MarkNeighbours(v);
    bool everyOneANeighbour = true;
    for (std::size_t k = 0; k < v.Faces.size(); ++k)
        for (const std::int32_t w : Faces[static_cast<std::size_t>(v.Faces[k])].Vertices) {
            if (w == v.Id) continue;
            const std::int32_t place = Counts[static_cast<std::size_t>(w)];
            if (place == 0)
                everyOneANeighbour = false;
            else
                v.SideMasks[static_cast<std::size_t>(place - 1)] |= 1u << k;
        }
    UnmarkNeighbours(v);
    // A triangle's vertex missing from the neighbours leaves the masks right (they are about neighbours
    // only) but not the border state: that is counted the plain way.
    if (!everyOneANeighbour) return IsBorderVertex(v);
    // A border vertex has a neighbour that only one of its triangles contains.
    return std::any_of(v.SideMasks.begin(), v.SideMasks.end(),
                       [](std::uint32_t m) { return m != 0 && (m & (m - 1)) == 0; });
}

bool TCollapseMap::IsBorderVertex(const TcmVertex& v) {
    // How many triangles of v contain each other vertex: a border vertex has one that only one contains.
    for (const std::int32_t f : v.Faces)
        for (const std::int32_t w : Faces[static_cast<std::size_t>(f)].Vertices)
            if (w != v.Id) ++Counts[static_cast<std::size_t>(w)];
    bool border = false;
    for (const std::int32_t f : v.Faces)
        for (const std::int32_t w : Faces[static_cast<std::size_t>(f)].Vertices)
            if (w != v.Id) {
                if (Counts[static_cast<std::size_t>(w)] == 1) border = true;
            }
    for (const std::int32_t f : v.Faces)
        for (const std::int32_t w : Faces[static_cast<std::size_t>(f)].Vertices)
            Counts[static_cast<std::size_t>(w)] = 0;
    return border;
}

// The cost of moving u onto its neighbour v: edge length times curvature, plus the border penalties. Every
// value goes through the same operations in the same order as the plain method, so that both agree to the
// last bit. It may stop early with a partial cost once that is not below `below` (more triangles can only
// raise the curvature, and the cost rises with it).
float TCollapseMap::EdgeCollapseCost(const TcmVertex& u, const TcmVertex& v,
                                     std::span<const std::int32_t> sides, float below) {
    const float length = Distance(u.Position, v.Position);
    const float penalty = BorderPenalty(u.Border, v.Border);
    float curvature = 0.0f;
    float partial = PenalisedCost(length, curvature, penalty);
    if (partial >= below) return partial;
    for (const std::int32_t f : u.Faces) {
        const TVector& fn = Faces[static_cast<std::size_t>(f)].Normal;
        float m = 1.0f;
        for (const std::int32_t t : sides)
            m = std::min(m, (1.0f - Dot(fn, Faces[static_cast<std::size_t>(t)].Normal)) / 2.0f);
        if (curvature < m) {
            curvature = m;
            partial = PenalisedCost(length, curvature, penalty);
            if (partial >= below) return partial;
        }
        Work += sides.size();
    }
    return partial;
}

bool TCollapseMap::MayGoOn() {
    if (Stopped) return false;
    if (Work < WorkBetweenQuestions) return true;
    Work = 0;
    if (Asking && *Asking && !(*Asking)()) Stopped = true;
    return !Stopped;
}

void TCollapseMap::VertexCollapseCost(TcmVertex& v) {
    if (v.Neighbors.empty()) {
        v.CollapseTarget = -1;
        v.Cost = NoNeighbourCost;
        return;
    }
    v.CollapseTarget = -1;
    v.Cost = StartCost;
    const std::size_t faces = v.Faces.size();
    if (faces > TableFaces) {
        // Many triangles: first, in one pass, the triangles each neighbour is in (its sides), in the order
        // of v's triangles.
        const std::size_t count = v.Neighbors.size();
        MarkNeighbours(v);
        SideStart.assign(count + 1, 0);
        for (const std::int32_t f : v.Faces)
            for (const std::int32_t w : Faces[static_cast<std::size_t>(f)].Vertices)
                if (w != v.Id && Counts[static_cast<std::size_t>(w)] > 0)
                    ++SideStart[static_cast<std::size_t>(Counts[static_cast<std::size_t>(w)])];
        for (std::size_t j = 0; j < count; ++j)
            SideStart[j + 1] += SideStart[j];
        Sides.resize(SideStart[count]);
        SideFill.assign(SideStart.begin(), SideStart.end() - 1);
        for (const std::int32_t f : v.Faces)
            for (const std::int32_t w : Faces[static_cast<std::size_t>(f)].Vertices)
                if (w != v.Id && Counts[static_cast<std::size_t>(w)] > 0)
                    Sides[SideFill[static_cast<std::size_t>(Counts[static_cast<std::size_t>(w)] - 1)]++] = f;
        UnmarkNeighbours(v);
        Work += faces;
        for (std::size_t j = 0; j < count; ++j) {
            if (!MayGoOn()) return;
            const std::int32_t n = v.Neighbors[j];
            const std::span<const std::int32_t> sides(Sides.data() + SideStart[j],
                                                      SideStart[j + 1] - SideStart[j]);
            const float c = EdgeCollapseCost(v, Vertices[static_cast<std::size_t>(n)], sides, v.Cost);
            if (c < v.Cost) {
                v.Cost = c;
                v.CollapseTarget = n;
            }
        }
        return;
    }
    // Few triangles (the usual case): the term (1 - Ni.Nk) / 2 of every pair of v's triangles once, as a
    // table, instead of again for each neighbour. The term is symmetric to the bit (products commute).
    float table[TableFaces * TableFaces];
    for (std::size_t i = 0; i < faces; ++i) {
        const TVector& ni = Faces[static_cast<std::size_t>(v.Faces[i])].Normal;
        for (std::size_t k = 0; k <= i; ++k) {
            const float g = (1.0f - Dot(ni, Faces[static_cast<std::size_t>(v.Faces[k])].Normal)) / 2.0f;
            table[i * faces + k] = g;
            table[k * faces + i] = g;
        }
    }
    Work += faces * faces;
    // The side masks were made with the border state, after the last change to v's triangles.
    if (v.SideMasks.size() != v.Neighbors.size()) UpdateSides(v);
    for (std::size_t j = 0; j < v.Neighbors.size(); ++j) {
        const std::int32_t n = v.Neighbors[j];
        const TcmVertex& w = Vertices[static_cast<std::size_t>(n)];
        // The same cost as EdgeCollapseCost(v, w), stopping as soon as it cannot be below the best so far.
        const std::uint32_t sides = v.SideMasks[j];
        const float length = Distance(v.Position, w.Position);
        const float penalty = BorderPenalty(v.Border, w.Border);
        float curvature = 0.0f;
        float partial = PenalisedCost(length, curvature, penalty);
        if (!(partial < v.Cost)) continue;
        for (std::size_t i = 0; i < faces; ++i) {
            const float* row = table + i * faces;
            float m = 1.0f;
            for (std::uint32_t bits = sides; bits != 0; bits &= bits - 1)
                m = std::min(m, row[std::countr_zero(bits)]);
            if (curvature < m) {
                curvature = m;
                partial = PenalisedCost(length, curvature, penalty);
                if (!(partial < v.Cost)) break;
            }
        }
        if (partial < v.Cost) {
            v.Cost = partial;
            v.CollapseTarget = n;
        }
    }
}

void TVertexHeap::Reset(std::size_t vertices) {
    Items.clear();
    Where.assign(vertices, -1);
}

void TVertexHeap::Place(std::size_t i, const TItem& item) {
    Items[i] = item;
    Where[static_cast<std::size_t>(item.Id)] = static_cast<std::int32_t>(i);
}

void TVertexHeap::Up(std::size_t i) {
    const TItem item = Items[i];
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!Before(item, Items[parent])) break;
        Place(i, Items[parent]);
        i = parent;
    }
    Place(i, item);
}

void TVertexHeap::Down(std::size_t i) {
    const TItem item = Items[i];
    const std::size_t n = Items.size();
    for (;;) {
        std::size_t child = 2 * i + 1;
        if (child >= n) break;
        if (child + 1 < n && Before(Items[child + 1], Items[child])) ++child;
        if (!Before(Items[child], item)) break;
        Place(i, Items[child]);
        i = child;
    }
    Place(i, item);
}

void TVertexHeap::Set(std::int32_t id, std::int32_t rank, float cost) {
    const std::int32_t at = Where[static_cast<std::size_t>(id)];
    const TItem item{rank, cost, id};
    if (at < 0) {
        Items.push_back(item);
        Where[static_cast<std::size_t>(id)] = static_cast<std::int32_t>(Items.size() - 1);
        Up(Items.size() - 1);
        return;
    }
    const auto i = static_cast<std::size_t>(at);
    const TItem old = Items[i];
    Items[i] = item;
    if (Before(item, old))
        Up(i);
    else if (Before(old, item))
        Down(i);
}

void TVertexHeap::Remove(std::int32_t id) {
    const std::int32_t at = Where[static_cast<std::size_t>(id)];
    if (at < 0) return;
    Where[static_cast<std::size_t>(id)] = -1;
    const auto i = static_cast<std::size_t>(at);
    const TItem last = Items.back();
    Items.pop_back();
    if (i == Items.size()) return;
    Place(i, last);
    Up(i);
    Down(static_cast<std::size_t>(Where[static_cast<std::size_t>(last.Id)]));
}

void TCollapseMap::File(const TcmVertex& v) {
    // A vertex with a target has a cost below the start cost: never NaN, so the keys are ordered.
    const bool noTarget = v.Alive && v.CollapseTarget < 0;
    const bool withTarget = v.Alive && v.CollapseTarget >= 0;
    if (noTarget)
        NoTarget.Set(v.Id, 0, 0.0f);
    else
        NoTarget.Remove(v.Id);
    if (withTarget)
        WithTarget.Set(v.Id, v.Border ? 1 : 0, v.Cost);
    else
        WithTarget.Remove(v.Id);
}

// The vertex to remove next: the first one without a target; else the cheapest that is not a border vertex;
// else (only border vertices left, which fixes the border count) the cheapest of all. Earliest on equal
// costs.
std::int32_t TCollapseMap::CheapestVertex(int surface) {
    if (!NoTarget.Empty()) return NoTarget.Top();
    const std::int32_t v = WithTarget.Top();
    if (!Vertices[static_cast<std::size_t>(v)].Border) return v;
    std::int32_t& borderCount = BorderCounts[static_cast<std::size_t>(surface)];
    if (borderCount == -1) borderCount = Left;
    return v;
}

void TCollapseMap::RemoveTriangle(std::int32_t t) {
    TcmTriangle& tri = Faces[static_cast<std::size_t>(t)];
    tri.Alive = false;
    for (const std::int32_t v : tri.Vertices)
        EraseFirst(Vertices[static_cast<std::size_t>(v)].Faces, t);
    for (int k = 0; k < 3; ++k) {
        const std::int32_t a = tri.Vertices[k];
        const std::int32_t b = tri.Vertices[(k + 1) % 3];
        if (ShareTriangle(a, b)) continue;
        EraseFirst(Vertices[static_cast<std::size_t>(a)].Neighbors, b);
        EraseFirst(Vertices[static_cast<std::size_t>(b)].Neighbors, a);
    }
}

void TCollapseMap::RemoveVertex(std::int32_t u) {
    TcmVertex& vu = Vertices[static_cast<std::size_t>(u)];
    for (const std::int32_t n : vu.Neighbors)
        EraseFirst(Vertices[static_cast<std::size_t>(n)].Neighbors, u);
    vu.Neighbors.clear();
    vu.Alive = false;
    File(vu);
    --Left;
}

void TCollapseMap::ReplaceVertex(std::int32_t t, std::int32_t oldVertex, std::int32_t newVertex) {
    TcmTriangle& tri = Faces[static_cast<std::size_t>(t)];
    if (!Contains(tri, oldVertex) || Contains(tri, newVertex)) return;
    for (std::int32_t& v : tri.Vertices)
        if (v == oldVertex) v = newVertex;
    TcmVertex& vOld = Vertices[static_cast<std::size_t>(oldVertex)];
    TcmVertex& vNew = Vertices[static_cast<std::size_t>(newVertex)];
    EraseFirst(vOld.Faces, t);
    if (std::find(vNew.Faces.begin(), vNew.Faces.end(), t) != vNew.Faces.end()) return;
    vNew.Faces.push_back(t);
    for (const std::int32_t w : tri.Vertices) {
        if (ShareTriangle(oldVertex, w)) continue;
        EraseFirst(vOld.Neighbors, w);
        EraseFirst(Vertices[static_cast<std::size_t>(w)].Neighbors, oldVertex);
    }
    for (int k = 0; k < 3; ++k) {
        TcmVertex& v = Vertices[static_cast<std::size_t>(tri.Vertices[k])];
        if (std::count(v.Faces.begin(), v.Faces.end(), t) != 1) return;
        for (int j = 0; j < 3; ++j)
            if (j != k) AddOnce(v.Neighbors, tri.Vertices[j]);
    }
    ComputeNormal(tri);
}

// Merges u into v (or, without v, removes u with the triangles still using it), then works out again the
// border state and the cheapest collapse of u's former neighbours: the only vertices whose triangles changed.
void TCollapseMap::CollapseVertex(std::int32_t u, std::int32_t v) {
    std::vector<std::int32_t>& remembered = Remembered;
    remembered = Vertices[static_cast<std::size_t>(u)].Neighbors;
    std::vector<std::int32_t>& faces = Vertices[static_cast<std::size_t>(u)].Faces;
    if (v >= 0) {
        for (std::size_t i = faces.size(); i-- > 0;)
            if (Contains(Faces[static_cast<std::size_t>(faces[i])], v)) RemoveTriangle(faces[i]);
        for (std::size_t i = faces.size(); i-- > 0;)
            ReplaceVertex(faces[i], u, v);
    } else {
        for (std::size_t i = faces.size(); i-- > 0;)
            RemoveTriangle(faces[i]);
    }
    RemoveVertex(u);
    for (const std::int32_t n : remembered) {
        TcmVertex& w = Vertices[static_cast<std::size_t>(n)];
        if (w.Alive) w.Border = UpdateSides(w);
    }
    for (const std::int32_t n : remembered) {
        TcmVertex& w = Vertices[static_cast<std::size_t>(n)];
        if (!w.Alive) continue;
        VertexCollapseCost(w);
        File(w);
    }
}

bool TCollapseMap::BuildCollapseMap(const std::vector<TVector>& positions,
                                    const std::vector<TMDMTriangle>& triangles, int surface,
                                    std::vector<std::int32_t>& permutation,
                                    std::vector<std::int32_t>& collapseMap, const TKeepGoing& keepGoing) {
    permutation.clear();
    collapseMap.clear();
    RemovalCosts.clear();
    if (positions.size() > static_cast<std::size_t>(INT32_MAX) ||
        triangles.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    if (surface < 0 || static_cast<std::size_t>(surface) >= MaxSurfaces) return false;
    const auto n = static_cast<std::int32_t>(positions.size());
    std::int32_t& borderCount = BorderCounts[static_cast<std::size_t>(surface)];

    // The vertex objects keep their lists' storage from one surface to the next.
    Vertices.resize(positions.size());
    for (std::int32_t i = 0; i < n; ++i) {
        TcmVertex& v = Vertices[static_cast<std::size_t>(i)];
        v.Id = i;
        v.Position = positions[static_cast<std::size_t>(i)];
        v.Border = false;
        v.Alive = true;
        v.Cost = 0.0f;
        v.CollapseTarget = -1;
        v.Neighbors.clear();
        v.Faces.clear();
        v.SideMasks.clear();
    }
    Faces.clear();
    Faces.reserve(triangles.size());
    for (const TMDMTriangle& tri : triangles) {
        const std::uint32_t a = tri.Indexes[0], b = tri.Indexes[1], c = tri.Indexes[2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        if (a == b || b == c || a == c) continue;
        TcmTriangle t;
        t.Vertices[0] = static_cast<std::int32_t>(a);
        t.Vertices[1] = static_cast<std::int32_t>(b);
        t.Vertices[2] = static_cast<std::int32_t>(c);
        ComputeNormal(t);
        const auto index = static_cast<std::int32_t>(Faces.size());
        Faces.push_back(t);
        for (const std::int32_t v : t.Vertices)
            Vertices[static_cast<std::size_t>(v)].Faces.push_back(index);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                if (j != k)
                    AddOnce(Vertices[static_cast<std::size_t>(t.Vertices[k])].Neighbors, t.Vertices[j]);
    }
    Counts.assign(positions.size(), 0);
    NoTarget.Reset(positions.size());
    WithTarget.Reset(positions.size());
    Work = 0;
    Stopped = false;
    Asking = &keepGoing;
    // Whatever way this ends, nothing keeps pointing at the caller's function.
    struct TForget {
        const TKeepGoing*& Asking;
        ~TForget() { Asking = nullptr; }
    } forget{Asking};
    Left = n;
    for (TcmVertex& v : Vertices)
        v.Border = UpdateSides(v);
    for (TcmVertex& v : Vertices) {
        VertexCollapseCost(v);
        File(v);
    }
    if (Stopped) return false;

    permutation.assign(positions.size(), 0);
    collapseMap.assign(positions.size(), -1);
    RemovalCosts.assign(positions.size(), 0.0f);
    borderCount = -1;
    while (Left > 0) {
        const std::int32_t r = Left;
        const std::int32_t v = CheapestVertex(surface);
        const std::int32_t target = Vertices[static_cast<std::size_t>(v)].CollapseTarget;
        permutation[static_cast<std::size_t>(v)] = r - 1;
        collapseMap[static_cast<std::size_t>(r - 1)] = target;
        RemovalCosts[static_cast<std::size_t>(r - 1)] = Vertices[static_cast<std::size_t>(v)].Cost;
        CollapseVertex(v, target);
        if (!MayGoOn()) return false;
    }
    for (std::int32_t& m : collapseMap)
        m = m < 0 ? 0 : permutation[static_cast<std::size_t>(m)];
    if (borderCount == -1) borderCount = 0;
    return true;
}

bool TCollapseMap::CalculateLOD(TMDM& model, const TMDX& animation, std::uint32_t frame,
                                const TKeepGoing& keepGoing) {
    const std::size_t frames = std::min<std::size_t>(animation.Frames.size(), animation.Header.NumFrames);
    if (frame >= frames) return false;
    const std::size_t count = model.Surfaces.size();
    const std::size_t reduced = std::min(count, MaxSurfaces);
    Positions.assign(count, {});
    Triangles.assign(count, {});
    Permutations.assign(count, {});
    CollapseMaps.assign(count, {});
    // Every surface is worked out before the model changes: stopped half-way, it stays as it was.
    std::array<std::int32_t, MaxSurfaces> borders{};
    TPose pose;
    for (std::size_t i = 0; i < reduced; ++i) {
        const TMDMSurface& s = model.Surfaces[i];
        Triangles[i] = s.Triangles;
        PoseFrame(model, animation, frame, static_cast<int>(i), pose);
        Positions[i] = pose.PosedVertices;
        // Posing gives one position per vertex; a surface whose counts disagree is reduced as far as it goes.
        Positions[i].resize(s.Vertices.size());
        if (!BuildCollapseMap(Positions[i], Triangles[i], static_cast<int>(i), Permutations[i],
                              CollapseMaps[i], keepGoing))
            return false;
        borders[i] = BorderCounts[i];
        if (keepGoing && i + 1 < reduced && !keepGoing()) return false;
    }
    for (std::size_t i = 0; i < reduced; ++i) {
        TMDMSurface& s = model.Surfaces[i];
        s.CollapseMap.assign(CollapseMaps[i].begin(), CollapseMaps[i].end());
        s.MinLOD = borders[i];
        model.LOD[i] = {s.NumVerts, static_cast<std::uint32_t>(borders[i])};
        PermuteVertices(s, Permutations[i]);
    }
    model.Header.LODScale = 1.0f;
    model.Header.LODBias = 0.0f;
    return true;
}

bool PermuteVertices(TMDMSurface& surface, const std::vector<std::int32_t>& permutation) {
    const std::size_t n = surface.Vertices.size();
    if (permutation.size() != n) return false;
    std::vector<char> taken(n, 0);
    for (const std::int32_t p : permutation) {
        if (p < 0 || static_cast<std::size_t>(p) >= n || taken[static_cast<std::size_t>(p)]) return false;
        taken[static_cast<std::size_t>(p)] = 1;
    }
    std::vector<TMDMVertex> moved(n);
    for (std::size_t j = 0; j < n; ++j)
        moved[static_cast<std::size_t>(permutation[j])] = std::move(surface.Vertices[j]);
    surface.Vertices = std::move(moved);
    for (TMDMTriangle& t : surface.Triangles)
        for (std::uint32_t& index : t.Indexes)
            if (index < n) index = static_cast<std::uint32_t>(permutation[index]);
    return true;
}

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
