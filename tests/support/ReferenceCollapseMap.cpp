#include "support/ReferenceCollapseMap.h"

#include <algorithm>
#include <memory>

#include "math/uCalc.h"

namespace lodtest {

using namespace tarvel;

namespace {

struct TTri;

struct TVert {
    std::int32_t Id = 0;
    TVector Position;
    std::vector<TVert*> Neighbors;
    std::vector<TTri*> Faces;
    float Cost = 0.0f;
    TVert* CollapseTarget = nullptr;
};

struct TTri {
    TVert* Vertices[3] = {nullptr, nullptr, nullptr};
    TVector Normal;
};

template <typename T> bool Has(const std::vector<T*>& list, const T* x) {
    return std::find(list.begin(), list.end(), x) != list.end();
}

template <typename T> void Drop(std::vector<T*>& list, const T* x) {
    const auto it = std::find(list.begin(), list.end(), x);
    if (it != list.end()) list.erase(it);
}

template <typename T> void AddUnlessThere(std::vector<T*>& list, T* x) {
    if (!Has(list, x)) list.push_back(x);
}

bool HasVertex(const TTri* t, const TVert* v) {
    return t->Vertices[0] == v || t->Vertices[1] == v || t->Vertices[2] == v;
}

class TReduction {
  public:
    std::vector<std::unique_ptr<TVert>> Owned;
    std::vector<std::unique_ptr<TTri>> OwnedTris;
    std::vector<TVert*> VertexList;
    std::vector<TTri*> TriangleList;
    std::int32_t BorderCount = -1;

    void ComputeNormal(TTri* t) {
        t->Normal = PlaneNormal(t->Vertices[0]->Position, t->Vertices[1]->Position, t->Vertices[2]->Position);
    }

    bool ShareTriangle(const TVert* a, const TVert* b) {
        for (const TTri* f : a->Faces)
            if (HasVertex(f, b)) return true;
        return false;
    }

    bool IsBorderVertex(const TVert* v) {
        for (const TTri* f : v->Faces)
            for (const TVert* w : f->Vertices) {
                if (w == v) continue;
                int containing = 0;
                for (const TTri* t : v->Faces)
                    if (HasVertex(t, w)) ++containing;
                if (containing == 1) return true;
            }
        return false;
    }

    float EdgeCollapseCost(TVert* u, TVert* v) {
        const float length = VectorLength(VectorSub(v->Position, u->Position));
        std::vector<TTri*> sides;
        for (TTri* f : u->Faces)
            if (HasVertex(f, v)) sides.push_back(f);
        float curvature = 0.0f;
        for (const TTri* f : u->Faces) {
            float m = 1.0f;
            for (const TTri* t : sides)
                m = std::min(m, (1.0f - VectorDot(f->Normal, t->Normal)) / 2.0f);
            curvature = std::max(curvature, m);
        }
        float cost = length * curvature;
        const bool uBorder = IsBorderVertex(u);
        const bool vBorder = IsBorderVertex(v);
        if (uBorder && !vBorder) cost += 100000.0f;
        if (uBorder && vBorder) cost += 10000.0f;
        return cost;
    }

    void VertexCollapseCost(TVert* v) {
        if (v->Neighbors.empty()) {
            v->CollapseTarget = nullptr;
            v->Cost = -0.01f;
            return;
        }
        v->CollapseTarget = nullptr;
        v->Cost = 1000000.0f;
        for (TVert* n : v->Neighbors) {
            const float c = EdgeCollapseCost(v, n);
            if (c < v->Cost) {
                v->Cost = c;
                v->CollapseTarget = n;
            }
        }
    }

    TVert* CheapestVertex() {
        for (TVert* v : VertexList)
            if (!v->CollapseTarget) return v;
        TVert* best = nullptr;
        for (TVert* v : VertexList)
            if (!IsBorderVertex(v) && (!best || v->Cost < best->Cost)) best = v;
        if (best) return best;
        if (BorderCount == -1) BorderCount = static_cast<std::int32_t>(VertexList.size());
        for (TVert* v : VertexList)
            if (!best || v->Cost < best->Cost) best = v;
        return best;
    }

    void RemoveTriangle(TTri* t) {
        Drop(TriangleList, t);
        for (TVert* v : t->Vertices)
            Drop(v->Faces, t);
        for (int k = 0; k < 3; ++k) {
            TVert* a = t->Vertices[k];
            TVert* b = t->Vertices[(k + 1) % 3];
            if (!ShareTriangle(a, b)) {
                Drop(a->Neighbors, b);
                Drop(b->Neighbors, a);
            }
        }
    }

    void RemoveVertex(TVert* u) {
        for (TVert* n : u->Neighbors)
            Drop(n->Neighbors, u);
        Drop(VertexList, u);
    }

    void ReplaceVertex(TTri* t, TVert* oldV, TVert* newV) {
        if (!HasVertex(t, oldV) || HasVertex(t, newV)) return;
        for (TVert*& v : t->Vertices)
            if (v == oldV) v = newV;
        Drop(oldV->Faces, t);
        if (Has(newV->Faces, t)) return;
        newV->Faces.push_back(t);
        for (TVert* w : t->Vertices)
            if (!ShareTriangle(oldV, w)) {
                Drop(oldV->Neighbors, w);
                Drop(w->Neighbors, oldV);
            }
        for (int k = 0; k < 3; ++k) {
            TVert* v = t->Vertices[k];
            if (std::count(v->Faces.begin(), v->Faces.end(), t) != 1) return;
            for (int j = 0; j < 3; ++j)
                if (j != k) AddUnlessThere(v->Neighbors, t->Vertices[j]);
        }
        ComputeNormal(t);
    }

    void CollapseVertex(TVert* u, TVert* v) {
        const std::vector<TVert*> remembered = u->Neighbors;
        if (v) {
            for (std::size_t i = u->Faces.size(); i-- > 0;)
                if (HasVertex(u->Faces[i], v)) RemoveTriangle(u->Faces[i]);
            for (std::size_t i = u->Faces.size(); i-- > 0;)
                ReplaceVertex(u->Faces[i], u, v);
        } else {
            // No target although triangles may still use it: it goes with them.
            for (std::size_t i = u->Faces.size(); i-- > 0;)
                RemoveTriangle(u->Faces[i]);
        }
        RemoveVertex(u);
        for (TVert* n : remembered)
            VertexCollapseCost(n);
    }
};

} // namespace

TReferenceReduction ReferenceCollapseMap(const std::vector<TVector>& positions,
                                         const std::vector<TMDMTriangle>& triangles) {
    TReduction r;
    const std::size_t n = positions.size();
    for (std::size_t i = 0; i < n; ++i) {
        r.Owned.push_back(std::make_unique<TVert>());
        r.Owned.back()->Id = static_cast<std::int32_t>(i);
        r.Owned.back()->Position = positions[i];
        r.VertexList.push_back(r.Owned.back().get());
    }
    for (const TMDMTriangle& tri : triangles) {
        const std::uint32_t a = tri.Indexes[0], b = tri.Indexes[1], c = tri.Indexes[2];
        if (a >= n || b >= n || c >= n || a == b || b == c || a == c) continue;
        r.OwnedTris.push_back(std::make_unique<TTri>());
        TTri* t = r.OwnedTris.back().get();
        t->Vertices[0] = r.Owned[a].get();
        t->Vertices[1] = r.Owned[b].get();
        t->Vertices[2] = r.Owned[c].get();
        r.ComputeNormal(t);
        r.TriangleList.push_back(t);
        for (TVert* v : t->Vertices)
            v->Faces.push_back(t);
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                if (j != k) AddUnlessThere(t->Vertices[k]->Neighbors, t->Vertices[j]);
    }
    for (TVert* v : r.VertexList)
        r.VertexCollapseCost(v);

    TReferenceReduction out;
    out.Permutation.assign(n, 0);
    out.CollapseMap.assign(n, -1);
    out.RemovalCosts.assign(n, 0.0f);
    r.BorderCount = -1;
    while (!r.VertexList.empty()) {
        const auto left = static_cast<std::int32_t>(r.VertexList.size());
        TVert* v = r.CheapestVertex();
        if (!v) break; // not while vertices remain
        out.Permutation[static_cast<std::size_t>(v->Id)] = left - 1;
        out.CollapseMap[static_cast<std::size_t>(left - 1)] = v->CollapseTarget ? v->CollapseTarget->Id : -1;
        out.RemovalCosts[static_cast<std::size_t>(left - 1)] = v->Cost;
        r.CollapseVertex(v, v->CollapseTarget);
    }
    for (std::int32_t& m : out.CollapseMap)
        m = m < 0 ? 0 : out.Permutation[static_cast<std::size_t>(m)];
    out.BorderCount = r.BorderCount == -1 ? 0 : r.BorderCount;
    return out;
}

} // namespace lodtest
