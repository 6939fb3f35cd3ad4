#include "export/uGltfSkinFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "export/uGltfBuilder.h"
#include "export/uSkinPose.h"

namespace tarvel::gltf {

namespace {

void SortStrongestFirst(TBoneSet& bones) {
    std::stable_sort(bones.begin(), bones.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
}

// Under a frame's skinning matrices the skinned position of bind position x is L x + C.
struct TSkinLinear {
    TMat3 L;
    TVec3 C;

    void Add(double weight, const TRigid& m) {
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                L.M[r][c] += weight * m.R.M[r][c];
        C = C + weight * m.T;
    }
    TVec3 Apply(const TVec3& x) const { return L * x + C; }
};

TSkinLinear SkinLinear(const std::vector<TRigid>& matrices, const TSkinnedSurface& ss, std::size_t v) {
    TSkinLinear s{TMat3{}, {}};
    for (std::size_t k = 0; k < 4; ++k) {
        const float w = ss.Weights[4 * v + k];
        if (w != 0.0f) s.Add(static_cast<double>(w), matrices[ss.Joints[4 * v + k]]);
    }
    return s;
}

TSkinLinear SkinLinear(const std::vector<TRigid>& matrices, const TBoneSet& bones) {
    TSkinLinear s{TMat3{}, {}};
    for (const auto& [w, bone] : bones)
        s.Add(w, matrices[bone]);
    return s;
}

// Least squares over frames for a bind position: the sum of |L x + C - target|^2.
class TBindFit {
  public:
    void Add(const TSkinLinear& s, const TVec3& target) {
        const TMat3 lt = s.L.Transposed();
        const TMat3 ltl = lt * s.L;
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                A_.M[r][c] += ltl.M[r][c];
        B_ = B_ + lt * (target - s.C);
    }
    // False when the frames do not determine the point (its bones never turn it apart).
    bool Solve(TVec3& x) const {
        const double size = (A_.M[0][0] + A_.M[1][1] + A_.M[2][2]) / 3.0;
        const double det = A_.Determinant();
        if (!(size > 0.0) || !(std::fabs(det) > 1e-9 * size * size * size)) return false;
        // Cramer's rule.
        const auto column = [&](std::size_t col) {
            TMat3 m = A_;
            m.M[0][col] = B_.X;
            m.M[1][col] = B_.Y;
            m.M[2][col] = B_.Z;
            return m.Determinant() / det;
        };
        x = {column(0), column(1), column(2)};
        return std::isfinite(x.X) && std::isfinite(x.Y) && std::isfinite(x.Z);
    }

  private:
    TMat3 A_;
    TVec3 B_;
};

// The bind position whose skinned positions under the given bones come closest to the targets (one per frame)
// and the largest distance left. False when the frames do not determine it.
bool FitBindPosition(const TBoneSet& bones, const std::vector<const std::vector<TRigid>*>& frames,
                     const std::vector<TVec3>& targets, TVec3& x, double& largest) {
    TBindFit fit;
    for (std::size_t f = 0; f < frames.size(); ++f)
        fit.Add(SkinLinear(*frames[f], bones), targets[f]);
    if (!fit.Solve(x)) return false;
    largest = 0.0;
    for (std::size_t f = 0; f < frames.size(); ++f)
        largest = std::max(largest, Length(SkinLinear(*frames[f], bones).Apply(x) - targets[f]));
    return std::isfinite(largest);
}

// Four weights (at least zero, adding up to one) and a bind position that together come closest to the
// targets: weights and position fitted in turn, kept only while the largest distance shrinks.
void RefitWeights(TBoneSet& four, const std::vector<const std::vector<TRigid>*>& frames,
                  const std::vector<TVec3>& targets) {
    TVec3 x;
    double current = 0.0;
    if (!FitBindPosition(four, frames, targets, x, current)) return;
    for (int round = 0; round < 20; ++round) {
        // Weights for this bind position: minimise the sum over frames of |sum_k w_k p_k - t|^2 with the
        // weights adding up to one (a Lagrange multiplier: a 5 x 5 system, Gauss-Jordan).
        double g[5][6] = {};
        for (std::size_t f = 0; f < frames.size(); ++f) {
            TVec3 p[4];
            for (std::size_t k = 0; k < 4; ++k)
                p[k] = (*frames[f])[four[k].second].Apply(x);
            for (std::size_t i = 0; i < 4; ++i) {
                for (std::size_t j = 0; j < 4; ++j)
                    g[i][j] += 2.0 * Dot(p[i], p[j]);
                g[i][5] += 2.0 * Dot(p[i], targets[f]);
            }
        }
        for (std::size_t i = 0; i < 4; ++i) {
            g[i][4] = 1.0;
            g[4][i] = 1.0;
        }
        g[4][5] = 1.0;
        for (std::size_t c = 0; c < 5; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < 5; ++r)
                if (std::fabs(g[r][c]) > std::fabs(g[pivot][c])) pivot = r;
            if (!(std::fabs(g[pivot][c]) > 1e-12)) return;
            for (std::size_t k = 0; k < 6; ++k)
                std::swap(g[c][k], g[pivot][k]);
            for (std::size_t r = 0; r < 5; ++r) {
                if (r == c) continue;
                const double factor = g[r][c] / g[c][c];
                for (std::size_t k = c; k < 6; ++k)
                    g[r][k] -= factor * g[c][k];
            }
        }
        TBoneSet next = four;
        double sum = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            next[k].first = std::max(0.0, g[k][5] / g[k][k]);
            sum += next[k].first;
        }
        if (!(sum > 0.0)) return;
        for (auto& p : next)
            p.first /= sum;
        TVec3 nx;
        double fitted = 0.0;
        if (!FitBindPosition(next, frames, targets, nx, fitted) || !(fitted < current - 1e-6)) return;
        four = next;
        x = nx;
        current = fitted;
    }
}

// The frames a search looks at: all of them up to limit, else limit of them spread evenly.
std::vector<std::uint32_t> SampleFrames(const std::vector<std::uint32_t>& frames, std::size_t limit) {
    if (frames.size() <= limit) return frames;
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < limit; ++i)
        out.push_back(frames[i * (frames.size() - 1) / (limit - 1)]);
    return out;
}

} // namespace

void ChooseFourBones(const TMDM& mesh, const TMDX& animation, const std::vector<std::uint32_t>& usedFrames,
                     const std::vector<std::vector<TRigid>>& skinMatrices, double scale,
                     std::vector<TSkinnedSurface>& skinned, const std::vector<TWideVertex>& wide,
                     TPose& pose) {
    if (wide.empty()) return;
    const std::vector<std::uint32_t> sample = SampleFrames(usedFrames, WideSearchFrames);
    std::vector<std::vector<TVec3>> targets(wide.size());
    std::vector<const std::vector<TRigid>*> frames;
    for (std::uint32_t f : sample) {
        frames.push_back(&skinMatrices[f]);
        std::size_t posed = skinned.size();
        for (std::size_t w = 0; w < wide.size(); ++w) {
            if (posed != wide[w].Skinned) {
                posed = wide[w].Skinned;
                PoseFrame(mesh, animation, f, static_cast<int>(skinned[posed].Surface), pose);
            }
            const TVector p =
                wide[w].Vertex < pose.PosedVertices.size() ? pose.PosedVertices[wide[w].Vertex] : TVector{};
            targets[w].push_back(scale * ToYUp(GameSpace(p)));
        }
    }
    for (std::size_t w = 0; w < wide.size(); ++w) {
        const TBoneSet& bones = wide[w].Bones;
        const std::size_t n = std::min(bones.size(), WideSearchBones);
        double best = 0.0;
        TBoneSet chosen;
        // Subsets as index quadruples in lexicographic order: the four strongest come first and win ties.
        for (std::size_t i0 = 0; i0 < n; ++i0)
            for (std::size_t i1 = i0 + 1; i1 < n; ++i1)
                for (std::size_t i2 = i1 + 1; i2 < n; ++i2)
                    for (std::size_t i3 = i2 + 1; i3 < n; ++i3) {
                        TBoneSet four = {bones[i0], bones[i1], bones[i2], bones[i3]};
                        double sum = 0.0;
                        for (const auto& p : four)
                            sum += p.first;
                        for (auto& p : four)
                            p.first /= sum;
                        TVec3 x;
                        double largest = 0.0;
                        if (!FitBindPosition(four, frames, targets[w], x, largest)) continue;
                        if (chosen.empty() || largest < best) {
                            best = largest;
                            chosen = four;
                        }
                    }
        if (chosen.empty()) continue;
        RefitWeights(chosen, frames, targets[w]);
        SortStrongestFirst(chosen);
        TSkinnedSurface& ss = skinned[wide[w].Skinned];
        for (std::size_t k = 0; k < 4; ++k) {
            const bool used = chosen[k].first > 0.0;
            ss.Joints[4 * wide[w].Vertex + k] = used ? static_cast<std::uint16_t>(chosen[k].second) : 0;
            ss.Weights[4 * wide[w].Vertex + k] = used ? static_cast<float>(chosen[k].first) : 0.0f;
        }
    }
}

void AddVertexWeights(const TMDMVertex& vertex, std::size_t boneCount, std::size_t skinnedIndex,
                      std::size_t v, TSkinnedSurface& ss, std::vector<TWideVertex>& wide) {
    TBoneSet perBone;
    for (const TBoneWeight& bw : ValidWeights(vertex, boneCount)) {
        auto it = std::find_if(perBone.begin(), perBone.end(),
                               [&bw](const auto& p) { return p.second == bw.Bone; });
        if (it == perBone.end())
            perBone.push_back({bw.Weight, bw.Bone});
        else
            it->first += bw.Weight;
    }
    std::erase_if(perBone, [](const auto& p) { return !(p.first > 0.0) || !std::isfinite(p.first); });
    SortStrongestFirst(perBone);
    if (perBone.size() > 4) {
        wide.push_back({skinnedIndex, v, perBone});
        perBone.resize(4);
    }
    if (perBone.empty()) perBone.push_back({1.0, 0});
    double sum = 0.0;
    for (const auto& p : perBone)
        sum += p.first;
    for (std::size_t k = 0; k < 4; ++k) {
        const bool used = k < perBone.size();
        ss.Joints.push_back(used ? static_cast<std::uint16_t>(perBone[k].second) : 0);
        ss.Weights.push_back(used ? static_cast<float>(perBone[k].first / sum) : 0.0f);
    }
}

void FitBindPositions(const TMDM& mesh, const TMDX& animation, const std::vector<std::uint32_t>& usedFrames,
                      const std::vector<std::vector<TRigid>>& skinMatrices, double scale,
                      std::vector<TSkinnedSurface>& skinned, TPose& pose) {
    std::vector<std::vector<TBindFit>> fits(skinned.size());
    for (std::size_t k = 0; k < skinned.size(); ++k)
        fits[k].resize(skinned[k].Positions.size() / 3);
    for (std::uint32_t f : usedFrames) {
        for (std::size_t k = 0; k < skinned.size(); ++k) {
            PoseFrame(mesh, animation, f, static_cast<int>(skinned[k].Surface), pose);
            for (std::size_t v = 0; v < fits[k].size() && v < pose.PosedVertices.size(); ++v)
                fits[k][v].Add(SkinLinear(skinMatrices[f], skinned[k], v),
                               scale * ToYUp(GameSpace(pose.PosedVertices[v])));
        }
    }
    for (std::size_t k = 0; k < skinned.size(); ++k) {
        for (std::size_t v = 0; v < fits[k].size(); ++v) {
            TVec3 x;
            if (!fits[k][v].Solve(x)) continue;
            skinned[k].Positions[3 * v] = static_cast<float>(x.X);
            skinned[k].Positions[3 * v + 1] = static_cast<float>(x.Y);
            skinned[k].Positions[3 * v + 2] = static_cast<float>(x.Z);
        }
    }
}

double LargestSkinDistance(const TMDM& mesh, const TMDX& animation,
                           const std::vector<std::uint32_t>& usedFrames,
                           const std::vector<std::vector<TRigid>>& skinMatrices, double scale,
                           const std::vector<TSkinnedSurface>& skinned, TPose& pose) {
    double worst = 0.0;
    for (std::uint32_t f : usedFrames) {
        for (const TSkinnedSurface& ss : skinned) {
            PoseFrame(mesh, animation, f, static_cast<int>(ss.Surface), pose);
            for (std::size_t v = 0; v < ss.Positions.size() / 3 && v < pose.PosedVertices.size(); ++v) {
                const TVec3 x{ss.Positions[3 * v], ss.Positions[3 * v + 1], ss.Positions[3 * v + 2]};
                const TVec3 expected = scale * ToYUp(GameSpace(pose.PosedVertices[v]));
                const double d = Length(SkinLinear(skinMatrices[f], ss, v).Apply(x) - expected);
                worst = std::isfinite(d) ? std::max(worst, d) : std::numeric_limits<double>::infinity();
            }
        }
    }
    return worst;
}

} // namespace tarvel::gltf
