#include "models/uPose.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>
#include <xmmintrin.h>

#include "math/uCalc.h"

namespace tarvel {

namespace {

// Per bone, what the vertex loop needs in registers: rows 0-2 of the inverse with the bone position added to
// row 3 (so one transform places an offset; rows 0-2 alone turn a normal).
struct TBoneRows {
    __m128 Inverse[4];
};

inline __m128 Load3(const TVector& v) {
    return _mm_set_ps(0.0f, v.Z, v.Y, v.X);
}

inline void Store3(__m128 r, TVector& out) {
    alignas(16) float f[4];
    _mm_store_ps(f, r);
    out = {f[0], f[1], f[2]};
}

// Stores with z negated: the final mirror.
inline void Store3Mirrored(__m128 r, TVector& out) {
    alignas(16) float f[4];
    _mm_store_ps(f, r);
    out = {f[0], f[1], -f[2]};
}

inline __m128 Transform(__m128 x, __m128 y, __m128 z, const __m128* rows) {
    __m128 acc = _mm_mul_ps(x, rows[0]);
    acc = _mm_add_ps(acc, _mm_mul_ps(y, rows[1]));
    acc = _mm_add_ps(acc, _mm_mul_ps(z, rows[2]));
    return _mm_add_ps(acc, rows[3]);
}

inline __m128 TransformDirection(__m128 x, __m128 y, __m128 z, const __m128* rows) {
    __m128 acc = _mm_mul_ps(x, rows[0]);
    acc = _mm_add_ps(acc, _mm_mul_ps(y, rows[1]));
    return _mm_add_ps(acc, _mm_mul_ps(z, rows[2]));
}

template <typename T> void SizeTo(std::vector<T>& v, std::size_t n) {
    if (v.size() != n) v.resize(n);
}

// Sine and cosine of every compressed angle and its negation (-32768 ... 32768 units), as SinCosDeg gives
// them: the rotations below are the very matrices of RotationMatrixX/Y/Z, at the cost of a look-up. Filled in
// blocks of 256 angles on first use.
struct TSinCos {
    float S, C;
};

class TAngleTable {
  public:
    const TSinCos& operator[](int units) {
        const auto i = static_cast<std::size_t>(units + 32768);
        const std::size_t block = i / BlockSize;
        if (!Ready_[block].load(std::memory_order_acquire)) Fill(block);
        return Entries_[i];
    }

  private:
    static constexpr std::size_t Count = 65537;
    static constexpr std::size_t BlockSize = 256;
    static constexpr std::size_t Blocks = (Count + BlockSize - 1) / BlockSize;
    TSinCos Entries_[Count] = {};
    std::atomic<bool> Ready_[Blocks] = {};
    std::mutex Lock_;

    void Fill(std::size_t block) {
        const std::lock_guard<std::mutex> guard(Lock_);
        if (Ready_[block].load(std::memory_order_relaxed)) return;
        for (std::size_t i = block * BlockSize; i < Count && i < (block + 1) * BlockSize; ++i) {
            const int units = static_cast<int>(i) - 32768;
            SinCosDeg(static_cast<float>(units) * MDXAngleUnit, Entries_[i].S, Entries_[i].C);
        }
        Ready_[block].store(true, std::memory_order_release);
    }
};

TAngleTable& AngleTable() {
    static TAngleTable table; // constant-initialised: no start-up cost
    return table;
}

// Rotations by units * 360/65536 degrees.
TMatrix RotationX(TAngleTable& table, int units) {
    const TSinCos& t = table[units];
    return MakeMatrix(1, 0, 0, 0, 0, t.C, -t.S, 0, 0, t.S, t.C, 0, 0, 0, 0, 1);
}

TMatrix RotationY(TAngleTable& table, int units) {
    const TSinCos& t = table[units];
    return MakeMatrix(t.C, 0, t.S, 0, 0, 1, 0, 0, -t.S, 0, t.C, 0, 0, 0, 0, 1);
}

TMatrix RotationZ(TAngleTable& table, int units) {
    const TSinCos& t = table[units];
    return MakeMatrix(t.C, -t.S, 0, 0, t.S, t.C, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}

// MatrixInvert for a matrix whose row 3 and column 3 are (0, 0, 0, 1), as every product of rotations is: the
// same cofactors, determinant and scaling with the same roundings, leaving out only the terms that are zero
// (so the results are equal; at most the sign of a zero differs).
void InvertRotation(const TMatrix& m, TMatrix& out) {
    const auto e = [&m](int r, int c) { return static_cast<double>(m(r, c)); };
    // The cofactor of (r, c) for r, c < 3 reduces to the 2x2 minor of the other rows i < j and columns k < l.
    double minor[3][3];
    for (int r = 0; r < 3; ++r) {
        const int i = r == 0 ? 1 : 0, j = r == 2 ? 1 : 2;
        for (int c = 0; c < 3; ++c) {
            const int k = c == 0 ? 1 : 0, l = c == 2 ? 1 : 2;
            minor[r][c] = e(i, k) * e(j, l) - e(j, k) * e(i, l);
        }
    }
    double det = 0.0;
    det += e(0, 0) * minor[0][0];
    det += e(0, 1) * -minor[0][1];
    det += e(0, 2) * minor[0][2];
    const float d = static_cast<float>(det);
    if (std::fabs(d) < 0.0001f) {
        out = IdentityMatrix();
        return;
    }
    const double minor33 = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
                           e(1, 0) * (e(0, 1) * e(2, 2) - e(0, 2) * e(2, 1)) +
                           e(2, 0) * (e(0, 1) * e(1, 2) - e(0, 2) * e(1, 1));
    const float scale = 1.0f / d;
    out = TMatrix{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(c, r) = static_cast<float>(((r + c) & 1) ? -minor[r][c] : minor[r][c]) * scale;
    out(3, 3) = static_cast<float>(minor33) * scale;
}

} // namespace

void PoseFrame(const TMDM& model, const TMDX& animation, std::uint32_t frame, int surface, TPose& pose) {
    const std::size_t frameCount = std::min<std::size_t>(animation.Frames.size(), animation.Header.NumFrames);
    if (frame >= frameCount) return;
    const TMDXFrame& fr = animation.Frames[frame];
    const std::vector<TMDXBone>& bones = animation.Bones;
    const std::size_t boneCount = bones.size();
    const TMDMSurface* s = surface >= 0 && static_cast<std::size_t>(surface) < model.Surfaces.size()
                               ? &model.Surfaces[static_cast<std::size_t>(surface)]
                               : nullptr;
    const std::size_t vertexCount = s ? s->Vertices.size() : 0;
    const std::size_t tagCount = model.Tags.size();

    SizeTo(pose.BonePositions, boneCount);
    SizeTo(pose.BoneMatrices, boneCount);
    SizeTo(pose.BoneInverses, boneCount);
    SizeTo(pose.PosedVertices, vertexCount);
    SizeTo(pose.PosedNormals, vertexCount);
    SizeTo(pose.TagOrigins, tagCount);
    SizeTo(pose.TagAxes, tagCount);

    // Kept between calls: no allocation while the bone count stays the same.
    thread_local std::vector<TBoneRows> rows;
    if (rows.size() < boneCount) rows.resize(boneCount);

    TAngleTable& table = AngleTable();
    // Bones in index order: a parent's position of this frame is known when its index is lower than the
    // child's.
    for (std::size_t i = 0; i < boneCount; ++i) {
        const TMDXCompressedBone c = i < fr.Bones.size() ? fr.Bones[i] : TMDXCompressedBone{};
        const std::int32_t parent = bones[i].Parent;
        TVector& position = pose.BonePositions[i];
        // A parent listed after its child has no position of this frame yet: the bone is placed like a root,
        // so that a pose never depends on the frame posed before.
        if (parent < 0 || static_cast<std::size_t>(parent) >= i) {
            position = ZeroVector();
        } else {
            // The direction from the parent: Ry(-offset angle 0) * Rz(offset angle 1) applied to (distance,
            // 0, 0).
            TMatrix o = RotationY(table, -c.OfsAngles[0]);
            MatrixMultiply(o, RotationZ(table, c.OfsAngles[1]), o);
            const TVector direction = TransformPoint(MakeVector(bones[i].ParentDist, 0.0f, 0.0f), o);
            position = VectorAdd(pose.BonePositions[static_cast<std::size_t>(parent)], direction);
        }
        // Rx(angle 2) * Ry(-angle 0) * Rz(angle 1)
        TMatrix& m = pose.BoneMatrices[i];
        m = RotationX(table, c.Angles[2]);
        MatrixMultiply(m, RotationY(table, -c.Angles[0]), m);
        MatrixMultiply(m, RotationZ(table, c.Angles[1]), m);
        TMatrix& inv = pose.BoneInverses[i];
        InvertRotation(m, inv);

        TBoneRows& r = rows[i];
        for (int k = 0; k < 4; ++k) {
            r.Inverse[k] = _mm_loadu_ps(&inv.M[4 * k]);
        }
        // The inverse of a rotation has (0, 0, 0) in row 3, so adding the position there is adding it after
        // the transform.
        r.Inverse[3] = _mm_add_ps(r.Inverse[3], Load3(position));
    }

    // Vertices: weighted sums of the offsets (y negated) placed by their bones, and of the normals turned the
    // same way (y negated, turned by the inverse rotation, not moved): a normal stays at right angles to the
    // surface it belongs to, so a lit model is lit on the side that faces the light.
    const __m128 negateY = _mm_set_ps(0.0f, 0.0f, -0.0f, 0.0f);
    for (std::size_t j = 0; j < vertexCount; ++j) {
        const TMDMVertex& v = s->Vertices[j];
        const __m128 nx = _mm_set1_ps(v.Normal.X);
        const __m128 ny = _mm_set1_ps(-v.Normal.Y);
        const __m128 nz = _mm_set1_ps(v.Normal.Z);
        __m128 pos = _mm_setzero_ps();
        __m128 nrm = _mm_setzero_ps();
        for (const TMDMWeight& w : v.Weights) {
            const auto b = static_cast<std::uint32_t>(w.BoneIndex);
            if (b >= boneCount) continue; // a bone the skeleton does not have (negative indices included)
            const TBoneRows& r = rows[b];
            const __m128 weight = _mm_set1_ps(w.Weight);
            const __m128 o = _mm_xor_ps(Load3(w.Offset), negateY);
            const __m128 ox = _mm_shuffle_ps(o, o, _MM_SHUFFLE(0, 0, 0, 0));
            const __m128 oy = _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1));
            const __m128 oz = _mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 2, 2, 2));
            pos = _mm_add_ps(pos, _mm_mul_ps(weight, Transform(ox, oy, oz, r.Inverse)));
            nrm = _mm_add_ps(nrm, _mm_mul_ps(weight, TransformDirection(nx, ny, nz, r.Inverse)));
        }
        Store3Mirrored(pos, pose.PosedVertices[j]);
        Store3Mirrored(nrm, pose.PosedNormals[j]);
    }

    // Tags: their offset (y negated) and axis rows carried by their bone.
    for (std::size_t t = 0; t < tagCount; ++t) {
        const TMDMTag& tag = model.Tags[t];
        const auto b = static_cast<std::uint32_t>(tag.BoneIndex);
        TVector& origin = pose.TagOrigins[t];
        TAxis& axis = pose.TagAxes[t];
        const TVector offset = MakeVector(tag.Offset.X, -tag.Offset.Y, tag.Offset.Z);
        if (b >= boneCount) {
            // Not on a bone of this skeleton: as if its bone sat at the origin, unrotated.
            origin = offset;
            axis = tag.Axis;
        } else {
            Store3(Transform(_mm_set1_ps(offset.X), _mm_set1_ps(offset.Y), _mm_set1_ps(offset.Z),
                             rows[b].Inverse),
                   origin);
            for (int k = 0; k < 3; ++k)
                axis.Rows[k] = TransformPoint(tag.Axis.Rows[k], pose.BoneInverses[b]);
        }
        origin.Z = -origin.Z;
        for (TVector& row : axis.Rows)
            row.Z = -row.Z;
    }

    // The mirror of the bones comes last: vertices and tags were placed with the unmirrored positions.
    for (TVector& p : pose.BonePositions)
        p.Z = -p.Z;
}

} // namespace tarvel
