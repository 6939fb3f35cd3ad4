#include "export/uSkinPose.h"

#include <algorithm>
#include <cmath>

#include "models/uPose.h"

namespace tarvel {

std::vector<TRigid> BonePlacements(const TMDM& mesh, const TMDX& animation, std::uint32_t frame) {
    const std::size_t frameCount = std::min<std::size_t>(animation.Frames.size(), animation.Header.NumFrames);
    if (frame >= frameCount) return {};
    TPose pose;
    PoseFrame(mesh, animation, frame, -1, pose);
    const std::size_t boneCount = animation.Bones.size();
    std::vector<TRigid> out(boneCount);
    // The posing moves a bone-frame offset o to M_z (A S_y o + P), with A the transposed inverse of the bone
    // matrix (points are row vectors there), S_y and M_z the mirrors in y and z and P the bone's position. In
    // the game's space (X = diag(1, -1, -1) applied, X M_z = S_y) that is (S_y A S_y) o + S_y P: a rotation
    // and GameSpace of the stored position.
    static constexpr double sign[3] = {1.0, -1.0, 1.0};
    for (std::size_t b = 0; b < boneCount; ++b) {
        const TMatrix& inv = pose.BoneInverses[b];
        TRigid& r = out[b];
        for (std::size_t row = 0; row < 3; ++row)
            for (std::size_t c = 0; c < 3; ++c)
                r.R.M[row][c] = sign[row] * sign[c] *
                                static_cast<double>(inv(static_cast<int>(c), static_cast<int>(row)));
        r.T = GameSpace(pose.BonePositions[b]);
    }
    return out;
}

std::vector<TBoneWeight> ValidWeights(const TMDMVertex& v, std::size_t boneCount) {
    std::vector<TBoneWeight> out;
    out.reserve(v.Weights.size());
    for (const TMDMWeight& w : v.Weights) {
        const auto b = static_cast<std::uint32_t>(w.BoneIndex);
        if (b >= boneCount || !std::isfinite(w.Weight)) continue;
        out.push_back({b, static_cast<double>(w.Weight), ToVec3(w.Offset)});
    }
    return out;
}

namespace {

struct TVertexWeights {
    std::vector<TBoneWeight> Weights;
    double Sum = 0.0;
    bool Shared = false; // weights on more than one bone: the vertex constrains its bones
};

TVec3 PlacedMean(const TVertexWeights& v, const std::vector<TRigid>& bones) {
    TVec3 sum;
    for (const TBoneWeight& w : v.Weights)
        sum = sum + w.Weight * bones[w.Bone].Apply(w.Point);
    return v.Sum != 0.0 ? (1.0 / v.Sum) * sum : sum;
}

double LargestDisagreement(const std::vector<std::vector<TVertexWeights>>& surfaces,
                           const std::vector<TRigid>& bones) {
    double worst = 0.0;
    for (const auto& surface : surfaces) {
        for (const TVertexWeights& v : surface) {
            if (v.Weights.empty()) continue;
            const TVec3 mean = PlacedMean(v, bones);
            for (const TBoneWeight& w : v.Weights)
                worst = std::max(worst, Length(bones[w.Bone].Apply(w.Point) - mean));
        }
    }
    return worst;
}

} // namespace

TRestPose SolveRestPose(const TMDM& mesh, const std::vector<TRigid>& start, int maxIterations) {
    const std::size_t boneCount = start.size();
    std::vector<std::vector<TVertexWeights>> surfaces(mesh.Surfaces.size());
    for (std::size_t s = 0; s < mesh.Surfaces.size(); ++s) {
        const TMDMSurface& surface = mesh.Surfaces[s];
        surfaces[s].resize(surface.Vertices.size());
        for (std::size_t i = 0; i < surface.Vertices.size(); ++i) {
            TVertexWeights& v = surfaces[s][i];
            v.Weights = ValidWeights(surface.Vertices[i], boneCount);
            for (const TBoneWeight& w : v.Weights) {
                v.Sum += w.Weight;
                v.Shared = v.Shared || w.Bone != v.Weights.front().Bone;
            }
        }
    }

    TRestPose pose;
    pose.Bones = start;
    pose.StartDisagreement = LargestDisagreement(surfaces, start);

    // A faint pull towards the starting placement keeps every fit well posed (a bone whose shared vertices
    // lie on a line, or that has none) without moving the result measurably.
    constexpr double anchorWeight = 1e-6;
    const TVec3 anchors[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    std::vector<TRigidFit> fits(boneCount);
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        std::fill(fits.begin(), fits.end(), TRigidFit{});
        for (const auto& surface : surfaces) {
            for (const TVertexWeights& v : surface) {
                if (!v.Shared) continue;
                const TVec3 mean = PlacedMean(v, pose.Bones);
                for (const TBoneWeight& w : v.Weights)
                    if (w.Weight > 0.0) fits[w.Bone].Add(w.Point, mean, w.Weight);
            }
        }
        double change = 0.0;
        for (std::size_t b = 0; b < boneCount; ++b) {
            if (fits[b].TotalWeight() == 0.0) continue;
            for (const TVec3& a : anchors)
                fits[b].Add(a, start[b].Apply(a), anchorWeight * fits[b].TotalWeight());
            TRigid fitted;
            if (!fits[b].Solve(fitted)) continue;
            for (const TVec3& a : anchors)
                change = std::max(change, Length(fitted.Apply(a) - pose.Bones[b].Apply(a)));
            pose.Bones[b] = fitted;
        }
        pose.Iterations = iteration + 1;
        if (change < 1e-7) break;
    }

    pose.Positions.resize(surfaces.size());
    pose.Normals.resize(surfaces.size());
    for (std::size_t s = 0; s < surfaces.size(); ++s) {
        const TMDMSurface& surface = mesh.Surfaces[s];
        pose.Positions[s].resize(surfaces[s].size());
        pose.Normals[s].resize(surfaces[s].size());
        for (std::size_t i = 0; i < surfaces[s].size(); ++i) {
            const TVertexWeights& v = surfaces[s][i];
            pose.Positions[s][i] = PlacedMean(v, pose.Bones);
            TVec3 n;
            const TVec3 local = ToVec3(surface.Vertices[i].Normal);
            for (const TBoneWeight& w : v.Weights)
                n = n + w.Weight * (pose.Bones[w.Bone].R * local);
            double len = Length(n);
            if (!(len > 1e-12) || !std::isfinite(len)) {
                // No bone turns it (no usable weight): the stored normal, or straight up.
                n = local;
                len = Length(n);
                if (!(len > 1e-12) || !std::isfinite(len)) {
                    n = {0, 0, 1};
                    len = 1.0;
                }
            }
            pose.Normals[s][i] = (1.0 / len) * n;
        }
    }
    pose.Disagreement = LargestDisagreement(surfaces, pose.Bones);
    return pose;
}

} // namespace tarvel
