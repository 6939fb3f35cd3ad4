// Player-sized synthetic models for the benchmarks: the game's 53-bone skeleton with random angles, meshes of
// given vertex counts with 1-3 weights per vertex.
#pragma once

#include <cstdint>
#include <vector>

#include "models/uMDM.h"
#include "models/uMDX.h"

namespace benchmodels {

using namespace tarvel;

// The parents of the game's 53-bone player skeleton: spine and head, two arms with five three-joint fingers
// each, two legs.
inline std::vector<std::int32_t> PlayerParents() {
    std::vector<std::int32_t> p = {-1, 0, 1, 2, 3, 4, 5};
    const auto arm = [&p]() {
        p.push_back(5); // clavicle on the neck
        for (int k = 0; k < 3; ++k)
            p.push_back(static_cast<std::int32_t>(p.size()) - 1); // upper arm, forearm, hand
        const auto hand = static_cast<std::int32_t>(p.size()) - 1;
        for (int finger = 0; finger < 5; ++finger) {
            p.push_back(hand);
            p.push_back(static_cast<std::int32_t>(p.size()) - 1);
            p.push_back(static_cast<std::int32_t>(p.size()) - 1);
        }
    };
    arm();
    arm();
    for (int leg = 0; leg < 2; ++leg) {
        p.push_back(0);
        for (int k = 0; k < 3; ++k)
            p.push_back(static_cast<std::int32_t>(p.size()) - 1);
    }
    return p;
}

struct TRandom {
    std::uint32_t State = 12345;
    std::uint32_t Next() {
        State = State * 1664525u + 1013904223u;
        return State >> 8;
    }
    float Unit() { return static_cast<float>(Next() & 0xFFFF) / 65535.0f; }
    std::int16_t Angle() {
        return static_cast<std::int16_t>(static_cast<std::int32_t>(Next() & 0xFFFF) - 32768);
    }
};

inline TMDX MakeAnimation(std::uint32_t frames) {
    TRandom rnd;
    TMDX a;
    for (std::int32_t parent : PlayerParents()) {
        TMDXBone b;
        b.Parent = parent;
        b.ParentDist = parent < 0 ? 0.0f : 1.0f + 6.0f * rnd.Unit();
        a.Bones.push_back(b);
    }
    for (std::uint32_t f = 0; f < frames; ++f) {
        TMDXFrame fr;
        for (std::size_t b = 0; b < a.Bones.size(); ++b)
            fr.Bones.push_back({{rnd.Angle(), rnd.Angle(), rnd.Angle(), 0}, {rnd.Angle(), rnd.Angle()}});
        a.Frames.push_back(std::move(fr));
    }
    a.Header.NumBones = static_cast<std::uint32_t>(a.Bones.size());
    a.Header.NumFrames = frames;
    return a;
}

// Surfaces of the given vertex counts; vertex v has 1 + v % 3 weights on scattered bones.
inline TMDM MakeMesh(const std::vector<std::uint32_t>& vertexCounts, std::uint32_t bones,
                     std::uint32_t tags) {
    TRandom rnd;
    TMDM m;
    for (std::uint32_t count : vertexCounts) {
        TMDMSurface s;
        for (std::uint32_t v = 0; v < count; ++v) {
            TMDMVertex vx;
            vx.Normal = {rnd.Unit(), rnd.Unit(), rnd.Unit()};
            const std::uint32_t n = 1 + v % 3;
            for (std::uint32_t k = 0; k < n; ++k)
                vx.Weights.push_back({static_cast<std::int32_t>(rnd.Next() % bones),
                                      1.0f / static_cast<float>(n),
                                      {rnd.Unit() * 4, rnd.Unit() * 4, rnd.Unit() * 4}});
            vx.NumWeights = n;
            s.Vertices.push_back(std::move(vx));
        }
        s.NumVerts = count;
        s.CollapseMap.resize(count);
        m.Surfaces.push_back(std::move(s));
    }
    for (std::uint32_t t = 0; t < tags; ++t) {
        TMDMTag tag;
        tag.BoneIndex = static_cast<std::int32_t>(rnd.Next() % bones);
        tag.Axis = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        m.Tags.push_back(tag);
    }
    m.Header.NumSurfaces = static_cast<std::uint32_t>(m.Surfaces.size());
    m.Header.NumTags = tags;
    return m;
}

} // namespace benchmodels
