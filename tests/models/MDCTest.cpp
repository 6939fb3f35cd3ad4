// MDC reading, decompression, compression and writing. What the writer stores and what the reader makes of a
// file are checked against a minimal reading of the format written out here (record layouts of RTCW's
// src/qcommon/qfiles.h, the offset decoding of its src/renderer/tr_local.h, the tag angles of AngleVectors in
// src/game/q_math.c), not against the production reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "io/FileIO.h"
#include "models/LoadReason.h"
#include "models/uMD3.h"
#include "models/uMDC.h"
#include "support/AllocationFailure.h"
#include "support/LoadReasonCheck.h"
#include "support/MD3TestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace {

// ---------------------------------------------------------------------------------------------
// The format read by hand

template <typename T> T Get(const std::vector<std::uint8_t>& b, std::size_t at) {
    T v{};
    if (at + sizeof(T) > b.size()) {
        ADD_FAILURE() << "reading past the end at " << at;
    } else {
        std::memcpy(&v, b.data() + at, sizeof(T));
    }
    return v;
}

template <typename T> void Put(std::vector<std::uint8_t>& b, std::size_t at, T v) {
    ASSERT_LE(at + sizeof(T), b.size());
    std::memcpy(b.data() + at, &v, sizeof(T));
}

std::string Text(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), size);
    return s.substr(0, s.find('\0'));
}

// Byte offsets of the fields (mdcHeader_t, mdcSurface_t).
namespace header {
constexpr std::size_t Version = 4, NumFrames = 76, NumTags = 80, NumSurfaces = 84, OfsFrames = 92,
                      OfsTagNames = 96, OfsTags = 100, OfsSurfaces = 104, OfsEnd = 108;
}
namespace surface {
constexpr std::size_t NumCompFrames = 72, NumBaseFrames = 76, NumShaders = 80, NumVerts = 84,
                      NumTriangles = 88, OfsTriangles = 92, OfsShaders = 96, OfsST = 100, OfsXyzNormals = 104,
                      OfsXyzCompressed = 108, OfsFrameBaseFrames = 112, OfsFrameCompFrames = 116,
                      OfsEnd = 120;
}

struct RefVertex {
    double Pos[3]; // model units
    std::uint16_t LatLong = 0;
    int NormalIndex = -1; // compressed frames: the index into the normal table
};

struct RefSurface {
    std::size_t At = 0;
    std::string Name;
    int BaseFrames = 0, CompFrames = 0, Verts = 0, Triangles = 0;
    std::vector<int> FrameBase, FrameComp;
    std::vector<std::string> Shaders;
    std::vector<float> T; // the stored t of each vertex
    std::vector<std::int32_t> Indexes;
    std::vector<std::vector<RefVertex>> Frames;
};

struct RefTag {
    std::string Name;
    double Origin[3];
    double Axis[3][3];
};

struct RefModel {
    int Frames = 0, Tags = 0;
    std::vector<std::vector<RefTag>> TagFrames;
    std::vector<RefSurface> Surfaces;
};

// AngleVectors of q_math.c, angles in degrees (pitch, yaw, roll); the axis is forward, -right, up.
void RefAnglesToAxis(const double angles[3], double axis[3][3]) {
    const double k = std::numbers::pi / 180.0;
    const double sp = std::sin(angles[0] * k), cp = std::cos(angles[0] * k);
    const double sy = std::sin(angles[1] * k), cy = std::cos(angles[1] * k);
    const double sr = std::sin(angles[2] * k), cr = std::cos(angles[2] * k);
    const double right[3] = {-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp};
    const double forward[3] = {cp * cy, cp * sy, -sp};
    const double up[3] = {cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp};
    for (int i = 0; i < 3; ++i) {
        axis[0][i] = forward[i];
        axis[1][i] = -right[i];
        axis[2][i] = up[i];
    }
}

RefModel ReadRef(const std::vector<std::uint8_t>& b) {
    RefModel m;
    EXPECT_EQ(Text(b, 0, 4), "IDPC");
    EXPECT_EQ(Get<std::int32_t>(b, header::Version), 2);
    m.Frames = Get<std::int32_t>(b, header::NumFrames);
    m.Tags = Get<std::int32_t>(b, header::NumTags);
    const int surfaces = Get<std::int32_t>(b, header::NumSurfaces);
    const auto ofsTagNames = static_cast<std::size_t>(Get<std::int32_t>(b, header::OfsTagNames));
    const auto ofsTags = static_cast<std::size_t>(Get<std::int32_t>(b, header::OfsTags));
    EXPECT_EQ(static_cast<std::size_t>(Get<std::int32_t>(b, header::OfsEnd)), b.size());
    for (int f = 0; f < m.Frames; ++f) {
        std::vector<RefTag> tags;
        for (int t = 0; t < m.Tags; ++t) {
            RefTag tag;
            tag.Name = Text(b, ofsTagNames + 64 * static_cast<std::size_t>(t), 64);
            const std::size_t at = ofsTags + 12 * static_cast<std::size_t>(f * m.Tags + t);
            double angles[3];
            for (int i = 0; i < 3; ++i) {
                tag.Origin[i] = Get<std::int16_t>(b, at + 2 * static_cast<std::size_t>(i)) / 64.0;
                angles[i] =
                    Get<std::int16_t>(b, at + 6 + 2 * static_cast<std::size_t>(i)) * (360.0 / 32700.0);
            }
            RefAnglesToAxis(angles, tag.Axis);
            tags.push_back(tag);
        }
        m.TagFrames.push_back(tags);
    }
    auto at = static_cast<std::size_t>(Get<std::int32_t>(b, header::OfsSurfaces));
    for (int i = 0; i < surfaces; ++i) {
        RefSurface s;
        s.At = at;
        s.Name = Text(b, at + 4, 64);
        s.CompFrames = Get<std::int32_t>(b, at + surface::NumCompFrames);
        s.BaseFrames = Get<std::int32_t>(b, at + surface::NumBaseFrames);
        s.Verts = Get<std::int32_t>(b, at + surface::NumVerts);
        s.Triangles = Get<std::int32_t>(b, at + surface::NumTriangles);
        const int shaders = Get<std::int32_t>(b, at + surface::NumShaders);
        const auto ofs = [&](std::size_t field) {
            return at + static_cast<std::size_t>(Get<std::int32_t>(b, at + field));
        };
        for (int k = 0; k < shaders; ++k)
            s.Shaders.push_back(Text(b, ofs(surface::OfsShaders) + 68 * static_cast<std::size_t>(k), 64));
        for (int k = 0; k < 3 * s.Triangles; ++k)
            s.Indexes.push_back(
                Get<std::int32_t>(b, ofs(surface::OfsTriangles) + 4 * static_cast<std::size_t>(k)));
        for (int v = 0; v < s.Verts; ++v)
            s.T.push_back(Get<float>(b, ofs(surface::OfsST) + 8 * static_cast<std::size_t>(v) + 4));
        const auto V = static_cast<std::size_t>(s.Verts);
        for (int f = 0; f < m.Frames; ++f) {
            const int base =
                Get<std::int16_t>(b, ofs(surface::OfsFrameBaseFrames) + 2 * static_cast<std::size_t>(f));
            const int comp =
                Get<std::int16_t>(b, ofs(surface::OfsFrameCompFrames) + 2 * static_cast<std::size_t>(f));
            s.FrameBase.push_back(base);
            s.FrameComp.push_back(comp);
            std::vector<RefVertex> frame(V);
            for (std::size_t v = 0; v < V; ++v) {
                const std::size_t xyz =
                    ofs(surface::OfsXyzNormals) + 8 * (static_cast<std::size_t>(base) * V + v);
                RefVertex& r = frame[v];
                for (std::size_t k = 0; k < 3; ++k)
                    r.Pos[k] = Get<std::int16_t>(b, xyz + 2 * k) / 64.0;
                r.LatLong = Get<std::uint16_t>(b, xyz + 6);
                if (comp >= 0) {
                    const auto packed = Get<std::uint32_t>(
                        b, ofs(surface::OfsXyzCompressed) + 4 * (static_cast<std::size_t>(comp) * V + v));
                    for (int k = 0; k < 3; ++k)
                        r.Pos[k] += (static_cast<double>((packed >> (8 * k)) & 255u) - 127.0) * 0.05;
                    r.NormalIndex = static_cast<int>(packed >> 24);
                }
            }
            s.Frames.push_back(frame);
        }
        m.Surfaces.push_back(s);
        at += static_cast<std::size_t>(Get<std::int32_t>(b, at + surface::OfsEnd));
    }
    return m;
}

double Dot(const TVector& a, const TVector& b) {
    return static_cast<double>(a.X) * static_cast<double>(b.X) +
           static_cast<double>(a.Y) * static_cast<double>(b.Y) +
           static_cast<double>(a.Z) * static_cast<double>(b.Z);
}

TVector Unit(double x, double y, double z) {
    const double l = std::sqrt(x * x + y * y + z * z);
    return {static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l)};
}

// The production model against the hand reading of the same bytes: every position the MD3's 1/64 unit
// nearest to the decoded one, base-frame normals as stored, compressed ones the table's within the MD3's
// packing, texture coordinates flipped as TMD3 keeps them.
void ExpectDecodedAlike(const RefModel& ref, const TMD3& md3) {
    const THeader& h = md3.Header;
    ASSERT_EQ(h.NumFrames, ref.Frames);
    ASSERT_EQ(h.NumTags, ref.Tags);
    ASSERT_EQ(h.Surfaces.size(), ref.Surfaces.size());
    for (int f = 0; f < ref.Frames; ++f)
        for (int t = 0; t < ref.Tags; ++t) {
            const RefTag& r = ref.TagFrames[static_cast<std::size_t>(f)][static_cast<std::size_t>(t)];
            const TMD3Tag& tag = h.Tags[static_cast<std::size_t>(f * ref.Tags + t)];
            EXPECT_EQ(ArrayToName(tag.Name), r.Name);
            EXPECT_EQ(tag.Origin.X, static_cast<float>(r.Origin[0]));
            EXPECT_EQ(tag.Origin.Y, static_cast<float>(r.Origin[1]));
            EXPECT_EQ(tag.Origin.Z, static_cast<float>(r.Origin[2]));
            for (int row = 0; row < 3; ++row) {
                const TVector& a = tag.Axis.Rows[row];
                EXPECT_NEAR(a.X, r.Axis[row][0], 1e-6);
                EXPECT_NEAR(a.Y, r.Axis[row][1], 1e-6);
                EXPECT_NEAR(a.Z, r.Axis[row][2], 1e-6);
            }
        }
    for (std::size_t i = 0; i < ref.Surfaces.size(); ++i) {
        const RefSurface& r = ref.Surfaces[i];
        const TSurface& s = h.Surfaces[i];
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(ArrayToName(s.Name), r.Name);
        ASSERT_EQ(s.NumVerts, r.Verts);
        ASSERT_EQ(s.NumTriangles, r.Triangles);
        EXPECT_EQ(s.NumFrames, ref.Frames);
        ASSERT_EQ(s.Shaders.size(), r.Shaders.size());
        for (std::size_t k = 0; k < r.Shaders.size(); ++k)
            EXPECT_EQ(ArrayToName(s.Shaders[k].Name), r.Shaders[k]);
        for (std::size_t k = 0; k < r.Indexes.size(); ++k)
            EXPECT_EQ(s.Triangles[k / 3].Indexes[k % 3], r.Indexes[k]);
        for (std::size_t v = 0; v < r.T.size(); ++v)
            EXPECT_EQ(s.TexCoords[v].T, 1.0f - r.T[v]);
        const auto V = static_cast<std::size_t>(r.Verts);
        for (std::size_t f = 0; f < static_cast<std::size_t>(ref.Frames); ++f)
            for (std::size_t v = 0; v < V; ++v) {
                const RefVertex& rv = r.Frames[f][v];
                const TMD3Vertex& mv = s.Vertices[f * V + v];
                EXPECT_EQ(mv.X, std::lround(rv.Pos[0] * 64.0)) << "frame " << f << " vertex " << v;
                EXPECT_EQ(mv.Y, std::lround(rv.Pos[1] * 64.0)) << "frame " << f << " vertex " << v;
                EXPECT_EQ(mv.Z, std::lround(rv.Pos[2] * 64.0)) << "frame " << f << " vertex " << v;
                if (rv.NormalIndex < 0) {
                    EXPECT_EQ(mv.Normal, rv.LatLong);
                } else {
                    const TVector table = MDCNormals()[static_cast<std::size_t>(rv.NormalIndex)];
                    // Latitude and longitude steps of 360/255 degrees.
                    EXPECT_GT(Dot(DecodeNormal(mv.Normal), table), std::cos(2.0 * std::numbers::pi / 180.0));
                }
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Models

// Two surfaces of four vertices and two triangles, two tags, over `frames` frames. Vertices move less than
// the offsets reach from frame to frame; from frame `jumpFrame` on, vertex 2 of surface 1 stands `jump`
// units (1/64) further along x. Tags turn and move with the frame; frame 2 looks straight down.
TMD3 MovingModel(int frames, int jumpFrame = -1, int jump = 0) {
    TMD3 m = md3test::MakeModel(frames, 2, 2, 4, 2);
    for (std::size_t s = 0; s < 2; ++s) {
        TSurface& sf = m.Header.Surfaces[s];
        for (int f = 0; f < frames; ++f)
            for (int v = 0; v < 4; ++v) {
                TMD3Vertex& vx = sf.Vertices[static_cast<std::size_t>(f * 4 + v)];
                vx.X = static_cast<std::int16_t>(
                    64 * v + 13 * f * static_cast<int>(s + 1) +
                    (s == 1 && v == 2 && jumpFrame >= 0 && f >= jumpFrame ? jump : 0));
                vx.Y = static_cast<std::int16_t>(-40 * static_cast<int>(s) + 7 * f - 300);
                vx.Z = static_cast<std::int16_t>(20 * v * f + 5);
                vx.Normal = EncodeNormal(Unit(std::cos(v + f * 0.3), std::sin(v + f * 0.3), 0.4 * (v - 1.5)));
            }
        for (int v = 0; v < 4; ++v)
            sf.TexCoords[static_cast<std::size_t>(v)] = {0.125f * static_cast<float>(v),
                                                         0.3f + 0.1f * static_cast<float>(v)};
    }
    for (int f = 0; f < frames; ++f)
        for (int t = 0; t < 2; ++t) {
            TMD3Tag& tag = m.Header.Tags[static_cast<std::size_t>(f * 2 + t)];
            tag.Origin = {1.3f * static_cast<float>(f) + static_cast<float>(t), -2.5f * static_cast<float>(t),
                          0.75f * static_cast<float>(f) - 3.0f};
            const double angles[3] = {f == 2 ? 90.0 : 10.0 * f - 20.0, 35.0 * t + 20.0 * f - 170.0,
                                      -15.0 * f + 40.0 * t};
            double axis[3][3];
            RefAnglesToAxis(angles, axis);
            for (int r = 0; r < 3; ++r)
                tag.Axis.Rows[r] = {static_cast<float>(axis[r][0]), static_cast<float>(axis[r][1]),
                                    static_cast<float>(axis[r][2])};
        }
    return m;
}

std::vector<std::uint8_t> Compressed(const TMD3& m) {
    std::string why;
    std::vector<std::uint8_t> bytes = MD3ToMDCBytes(m, &why);
    EXPECT_FALSE(bytes.empty()) << why;
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// The normal table and the offsets

TEST(MDC, NormalTableHoldsTheGamesNormals) {
    // Entries of anorms256.h (RTCW's renderer), to its six decimals.
    const struct {
        std::size_t Index;
        TVector Normal;
    } cases[] = {{0, {1.0f, 0.0f, 0.0f}},
                 {1, {0.980785f, 0.195090f, 0.0f}},
                 {8, {0.0f, 1.0f, 0.0f}},
                 {32, {0.980785f, 0.0f, -0.195090f}},
                 {104, {0.707107f, 0.0f, -0.707107f}},
                 {143, {0.0f, -0.195090f, -0.980785f}},
                 {144, {0.980785f, 0.0f, 0.195090f}},
                 {255, {0.0f, -0.195090f, 0.980785f}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        const TVector& n = MDCNormals()[c.Index];
        EXPECT_NEAR(n.X, c.Normal.X, 1e-6f);
        EXPECT_NEAR(n.Y, c.Normal.Y, 1e-6f);
        EXPECT_NEAR(n.Z, c.Normal.Z, 1e-6f);
        EXPECT_EQ(NearestMDCNormal(c.Normal), c.Index);
    }
}

// A vertex that moves 406/64 units (6.34) from the base frame stays an offset; 407/64 (6.36) is beyond the
// offsets' 6.35 and starts a base frame, on every axis and in both directions.
TEST(MDC, AMoveBeyondTheOffsetsReachStartsABaseFrame) {
    const struct {
        int Axis;
        int Move;
        int BaseFrames;
    } cases[] = {{0, 406, 1}, {0, 407, 2}, {1, -406, 1}, {1, -407, 2}, {2, 406, 1}, {2, -407, 2}, {0, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.Axis << " move " << c.Move);
        TMD3 m = md3test::MakeModel(2, 0, 1, 3, 1);
        TMD3Vertex& moved = m.Header.Surfaces[0].Vertices[3 + 1];
        moved = m.Header.Surfaces[0].Vertices[1];
        (c.Axis == 0   ? moved.X
         : c.Axis == 1 ? moved.Y
                       : moved.Z) = static_cast<std::int16_t>((c.Axis == 0   ? moved.X
                                                               : c.Axis == 1 ? moved.Y
                                                                             : moved.Z) +
                                                              c.Move);
        const RefModel ref = ReadRef(Compressed(m));
        ASSERT_EQ(ref.Surfaces.size(), 1u);
        EXPECT_EQ(ref.Surfaces[0].BaseFrames, c.BaseFrames);
        EXPECT_EQ(ref.Surfaces[0].CompFrames, 2 - c.BaseFrames);
        const double decoded = ref.Surfaces[0].Frames[1][1].Pos[c.Axis];
        const double original = ((c.Axis == 0 ? moved.X : c.Axis == 1 ? moved.Y : moved.Z)) / 64.0;
        EXPECT_NEAR(decoded, original, 0.025 + 1e-9);
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips

// Six frames with tags; from frame 3 on one vertex of the second surface stands 500/64 units away, out of
// the offsets' reach: frame 3 becomes a base frame of every surface (the model is compressed as a whole), and
// frames 4 and 5 are offsets from it.
TEST(MDC, CompressedFramesAndTagsComeBackWithinTheirSteps) {
    const TMD3 original = MovingModel(6, 3, 500);
    const std::vector<std::uint8_t> bytes = Compressed(original);
    const RefModel ref = ReadRef(bytes);
    ASSERT_EQ(ref.Frames, 6);
    ASSERT_EQ(ref.Surfaces.size(), 2u);
    for (const RefSurface& s : ref.Surfaces) {
        SCOPED_TRACE(s.Name);
        EXPECT_EQ(s.BaseFrames, 2);
        EXPECT_EQ(s.CompFrames, 4);
        EXPECT_EQ(s.FrameBase, (std::vector<int>{0, 0, 0, 1, 1, 1}));
        EXPECT_EQ(s.FrameComp, (std::vector<int>{-1, 0, 1, -1, 2, 3}));
    }
    // Every decoded position within half an offset step of the original, and every normal the table's
    // nearest (the table's rings are 11.25 degrees apart).
    for (std::size_t i = 0; i < 2; ++i) {
        const TSurface& s = original.Header.Surfaces[i];
        for (std::size_t f = 0; f < 6; ++f)
            for (std::size_t v = 0; v < 4; ++v) {
                const TMD3Vertex& o = s.Vertices[f * 4 + v];
                const RefVertex& r = ref.Surfaces[i].Frames[f][v];
                EXPECT_NEAR(r.Pos[0], o.X / 64.0, 0.025 + 1e-9);
                EXPECT_NEAR(r.Pos[1], o.Y / 64.0, 0.025 + 1e-9);
                EXPECT_NEAR(r.Pos[2], o.Z / 64.0, 0.025 + 1e-9);
                if (r.NormalIndex >= 0)
                    EXPECT_GT(
                        Dot(MDCNormals()[static_cast<std::size_t>(r.NormalIndex)], DecodeNormal(o.Normal)),
                        std::cos(9.0 * std::numbers::pi / 180.0));
                else
                    EXPECT_EQ(r.LatLong, o.Normal);
            }
        for (std::size_t v = 0; v < 4; ++v)
            EXPECT_FLOAT_EQ(ref.Surfaces[i].T[v], 1.0f - s.TexCoords[v].T);
    }
    // Tags: origins to the nearest 1/64, axes within the angle steps (0.011 degrees each).
    for (std::size_t f = 0; f < 6; ++f)
        for (std::size_t t = 0; t < 2; ++t) {
            const TMD3Tag& o = original.Header.Tags[f * 2 + t];
            const RefTag& r = ref.TagFrames[f][t];
            EXPECT_EQ(r.Name, ArrayToName(o.Name));
            const float origin[3] = {o.Origin.X, o.Origin.Y, o.Origin.Z};
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(r.Origin[k], origin[k], 1.0 / 128 + 1e-6);
            for (int row = 0; row < 3; ++row) {
                EXPECT_NEAR(r.Axis[row][0], o.Axis.Rows[row].X, 6e-4) << "frame " << f << " tag " << t;
                EXPECT_NEAR(r.Axis[row][1], o.Axis.Rows[row].Y, 6e-4) << "frame " << f << " tag " << t;
                EXPECT_NEAR(r.Axis[row][2], o.Axis.Rows[row].Z, 6e-4) << "frame " << f << " tag " << t;
            }
        }

    // The reader makes of the bytes what the hand reading does.
    TMDC mdc;
    ASSERT_TRUE(mdc.LoadFromMemory(bytes)) << mdc.LoadError();
    EXPECT_TRUE(mdc.Origin.FromMDC);
    EXPECT_EQ(mdc.Origin.BaseFrames, 2);
    EXPECT_EQ(mdc.Origin.CompressedFrames, 4);
    ExpectDecodedAlike(ref, mdc.Model);
    EXPECT_EQ(ArrayToName(mdc.Model.Header.Name), "synthetic");
    EXPECT_EQ(ArrayToName(mdc.Model.Header.Frames[4].Name), "frame4");

    // Compressing the decompressed model again finds the same base frames, and the positions stay put.
    const RefModel again = ReadRef(mdc.SaveToMemory());
    ASSERT_EQ(again.Surfaces.size(), 2u);
    EXPECT_EQ(again.Surfaces[1].FrameBase, ref.Surfaces[1].FrameBase);
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t f = 0; f < 6; ++f)
            for (std::size_t v = 0; v < 4; ++v)
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(again.Surfaces[i].Frames[f][v].Pos[k], ref.Surfaces[i].Frames[f][v].Pos[k],
                                0.025 + 1.0 / 128 + 1e-9);
}

// A base frame is chosen from the last base frame, not from the frame before: a vertex drifting 3 units a
// frame gets a base frame every third frame.
TEST(MDC, BaseFramesFollowTheDriftFromTheLastBaseFrame) {
    TMD3 m = md3test::MakeModel(7, 0, 1, 3, 1);
    for (int f = 0; f < 7; ++f)
        m.Header.Surfaces[0].Vertices[static_cast<std::size_t>(f * 3)].X = static_cast<std::int16_t>(192 * f);
    const RefModel ref = ReadRef(Compressed(m));
    EXPECT_EQ(ref.Surfaces[0].FrameBase, (std::vector<int>{0, 0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(ref.Surfaces[0].FrameComp, (std::vector<int>{-1, 0, 1, -1, 2, 3, -1}));
}

std::vector<std::string> MDCFixtures() {
    auto files = FilesWithExt(Fixture("mdc"), ".mdc");
    for (const auto& f : FilesWithExt(ExtraFixturesDir(), ".mdc"))
        files.push_back(f);
    return files;
}

// Two files of the same layout alike: every byte the same but the texture coordinates' t, which TMD3 keeps
// flipped (1 - t twice in single precision may move the lowest bit).
void ExpectSameFile(const std::vector<std::uint8_t>& written, const std::vector<std::uint8_t>& original) {
    ASSERT_EQ(written.size(), original.size());
    std::vector<bool> isT(original.size(), false);
    for (const RefSurface& s : ReadRef(original).Surfaces) {
        const auto st = s.At + static_cast<std::size_t>(Get<std::int32_t>(original, s.At + surface::OfsST));
        for (std::size_t v = 0; v < static_cast<std::size_t>(s.Verts); ++v) {
            for (std::size_t k = 0; k < 4; ++k)
                isT[st + 8 * v + 4 + k] = true;
            EXPECT_NEAR(Get<float>(written, st + 8 * v + 4), Get<float>(original, st + 8 * v + 4), 1e-6f);
        }
    }
    for (std::size_t i = 0; i < original.size(); ++i)
        if (!isT[i]) {
            ASSERT_EQ(written[i], original[i]) << "byte " << i;
        }
}

// The real files, read by the reader and by hand alike; written back as MDC they are the files the game's
// converter wrote, and as MD3 they hold the decompressed model.
TEST(MDC, RealFilesReadAndWriteBack) {
    const auto files = MDCFixtures();
    ASSERT_GE(files.size(), 2u);
    TempDir dir;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const std::vector<std::uint8_t> bytes = ReadBytes(f);
        TMDC mdc;
        ASSERT_TRUE(mdc.LoadFromFile(f)) << mdc.LoadError();
        EXPECT_TRUE(mdc.LoadError().empty());
        const RefModel ref = ReadRef(bytes);
        ExpectDecodedAlike(ref, mdc.Model);
        ExpectSameFile(mdc.SaveToMemory(), bytes);

        ASSERT_TRUE(mdc.Model.SaveToFile(dir.File("copy.md3")));
        TMD3 md3;
        ASSERT_TRUE(md3.LoadFromFile(dir.File("copy.md3"))) << md3.LoadError();
        ExpectDecodedAlike(ref, md3);
        ASSERT_TRUE(mdc.SaveToFile(dir.File("copy.mdc")));
        ExpectSameFile(ReadBytes(dir.File("copy.mdc")), bytes);
    }
    // The committed ones, named.
    TMDC skull;
    ASSERT_TRUE(skull.LoadFromFile(Fixture("mdc/skull.mdc")));
    EXPECT_EQ(ArrayToName(skull.Model.Header.Name), "models/gibs/skull.md3");
    ASSERT_EQ(skull.Model.Header.NumSurfaces, 1);
    EXPECT_EQ(skull.Model.Header.Surfaces[0].NumVerts, 76);
    EXPECT_EQ(skull.Model.Header.Surfaces[0].NumTriangles, 100);
    EXPECT_EQ(skull.Origin.BaseFrames, 1);
    EXPECT_EQ(skull.Origin.CompressedFrames, 0);
}

// ---------------------------------------------------------------------------------------------
// Refused files and models

// A small valid file: two frames (one compressed), one tag, one surface of three vertices.
std::vector<std::uint8_t> SmallFile() {
    TMD3 m = md3test::MakeModel(2, 1, 1, 3, 1);
    return Compressed(m);
}

std::size_t SurfaceAt(const std::vector<std::uint8_t>& b) {
    return static_cast<std::size_t>(Get<std::int32_t>(b, header::OfsSurfaces));
}

std::size_t SurfaceField(const std::vector<std::uint8_t>& b, std::size_t field) {
    return SurfaceAt(b) + static_cast<std::size_t>(Get<std::int32_t>(b, SurfaceAt(b) + field));
}

TEST(MDC, HostileFilesAreRefusedWithAReason) {
    const std::vector<std::uint8_t> good = SmallFile();
    {
        TMDC mdc;
        ASSERT_TRUE(mdc.LoadFromMemory(good)) << mdc.LoadError();
    }
    using Edit = std::function<void(std::vector<std::uint8_t>&)>;
    const auto set = [](std::size_t at, std::int32_t v) -> Edit {
        return [at, v](std::vector<std::uint8_t>& b) { Put(b, at, v); };
    };
    const auto setSurface = [](std::size_t field, std::int32_t v) -> Edit {
        return [field, v](std::vector<std::uint8_t>& b) { Put(b, SurfaceAt(b) + field, v); };
    };
    const struct {
        const char* What;
        Edit Change;
        std::string Reason;
    } cases[] = {
        {"ident", [](auto& b) { std::memcpy(b.data(), "IDP3", 4); },
         "not an MDC file: ident \"IDP3\" at offset 0 (expected \"IDPC\")"},
        {"version", set(header::Version, 1), "header: version 1 is not supported (expected 2)"},
        {"no frames", set(header::NumFrames, 0), "no frames"},
        {"negative tags", set(header::NumTags, -1), "negative count in the header: NumTags = -1"},
        {"frames past the end", set(header::NumFrames, 30000), "frames: 30000 records of 56 bytes"},
        {"frames beyond the tables", set(header::NumFrames, 0x7FFFFFFF), "16-bit frame tables"},
        {"negative frame offset", set(header::OfsFrames, -100), "frames: offset -100 is negative"},
        {"tags past the end", set(header::OfsTags, 100000),
         "tags: 2 records of 12 bytes at offset 100000 run past"},
        {"tag names past the end", set(header::OfsTagNames, 0x7FFFFFF0), "tag names"},
        {"surfaces", set(header::NumSurfaces, 0x7FFFFFFF),
         "NumSurfaces = 2147483647 is more than the file can hold"},
        {"surface offset", set(header::OfsSurfaces, 0x40000000), "surface 0 header"},
        {"vertices", setSurface(surface::NumVerts, 0x7FFFFFFF), "surface 0 \"surf0\": texture coordinates"},
        {"negative base frames", setSurface(surface::NumBaseFrames, -1),
         "negative count in surface 0 \"surf0\": NumBaseFrames = -1"},
        {"compressed frames", setSurface(surface::NumCompFrames, 1000000), "compressed vertices"},
        {"base vertices", setSurface(surface::OfsXyzNormals, -100000), "base vertices: offset"},
        {"triangle", [](auto& b) { Put(b, SurfaceField(b, surface::OfsTriangles) + 4, std::int32_t{99}); },
         "surface 0 \"surf0\": triangle 0 refers to vertex 99 of 3"},
        {"base frame index",
         [](auto& b) { Put(b, SurfaceField(b, surface::OfsFrameBaseFrames) + 2, std::int16_t{5}); },
         "surface 0 \"surf0\": frame 1 refers to base frame 5 of 1"},
        {"compressed frame index",
         [](auto& b) { Put(b, SurfaceField(b, surface::OfsFrameCompFrames) + 2, std::int16_t{7}); },
         "surface 0 \"surf0\": frame 1 refers to compressed frame 7 of 1"},
        {"compressed frame below -1",
         [](auto& b) { Put(b, SurfaceField(b, surface::OfsFrameCompFrames), std::int16_t{-2}); },
         "frame 0 refers to compressed frame -2 of 1"},
        {"tables past the end", setSurface(surface::OfsFrameCompFrames, 0x7FFFFFF0),
         "frame compressed frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::uint8_t> bytes = good;
        c.Change(bytes);
        TMDC mdc;
        EXPECT_FALSE(mdc.LoadFromMemory(bytes));
        EXPECT_TRUE(IsLoadReason(mdc.LoadError(), c.Reason));
        EXPECT_EQ(mdc.Model.Header.NumSurfaces, 0);
        EXPECT_FALSE(mdc.Origin.FromMDC);
    }
    // Every cut of the file is refused: its last bytes are the frame tables.
    for (std::size_t n = 0; n < good.size(); ++n) {
        TMDC mdc;
        EXPECT_FALSE(mdc.LoadFromMemory({good.data(), n})) << n;
        EXPECT_TRUE(IsLoadReason(mdc.LoadError())) << n;
    }
}

// Frames that all take one stored frame without offsets would make a model many times the file's size: the
// file is refused before anything of that size is made.
TEST(MDC, FramesSharingOneStoredFrameCannotBlowUpTheModel) {
    TMDCFile file;
    file.NumFrames = 3000;
    file.NumSurfaces = 1;
    file.Frames.resize(3000);
    file.Surfaces.resize(1);
    TMDCSurface& s = file.Surfaces[0];
    s.NumVerts = 1000;
    s.NumBaseFrames = 1;
    s.TexCoords.resize(1000);
    s.BaseVertices.resize(1000);
    s.FrameBaseFrames.assign(3000, 0);
    s.FrameCompFrames.assign(3000, -1);
    const std::vector<std::uint8_t> bytes = WriteMDCFile(file);
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size(), 300000u); // the model would take 24 MB
    TMDC mdc;
    EXPECT_FALSE(mdc.LoadFromMemory(bytes));
    EXPECT_TRUE(IsLoadReason(mdc.LoadError(), "the decompressed model would take more than 12 times"));

    // A few frames sharing it are a model like any other.
    file.NumFrames = 3;
    file.Frames.resize(3);
    s.FrameBaseFrames.assign(3, 0);
    s.FrameCompFrames.assign(3, -1);
    TMDC few;
    ASSERT_TRUE(few.LoadFromMemory(WriteMDCFile(file))) << few.LoadError();
    EXPECT_EQ(few.Model.Header.Surfaces[0].Vertices.size(), 3000u);
}

TEST(MDC, ModelsTheFormatCannotHoldAreNotWritten) {
    const struct {
        const char* What;
        std::function<void(TMD3&)> Change;
        std::string Reason;
    } cases[] = {
        {"no frames", [](TMD3& m) { m.Header.NumFrames = 0; }, "at least one frame"},
        {"too many frames",
         [](TMD3& m) {
             m.Header.NumFrames = 32768;
             m.Header.Frames.resize(32768);
             m.Header.NumSurfaces = 0;
             m.Header.NumTags = 0;
         },
         "at most 32767 frames"},
        {"fewer vertices than counted", [](TMD3& m) { m.Header.Surfaces[0].Vertices.resize(2); },
         "surface 0 \"surf0\" holds fewer records"},
        {"fewer tags than counted", [](TMD3& m) { m.Header.Tags.pop_back(); },
         "fewer frames, tags or surfaces"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TMD3 m = md3test::MakeModel(2, 1, 1, 3, 1);
        c.Change(m);
        std::string why;
        EXPECT_TRUE(MD3ToMDCBytes(m, &why).empty());
        EXPECT_NE(why.find(c.Reason), std::string::npos) << why;
        TempDir dir;
        EXPECT_FALSE(SaveMD3AsMDC(m, dir.File("x.mdc")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("x.mdc")));
    }
}

// Running out of memory anywhere in a load or a compression is a refusal like any other: a reason and an
// empty model, or no bytes, never an exception; the model compressed is not touched.
TEST(MDC, RunningOutOfMemoryIsARefusal) {
    const TMD3 original = MovingModel(6, 3, 500);
    const std::vector<std::uint8_t> bytes = Compressed(original);
    TMDC mdc;
    const std::size_t loads =
        ForEachAllocationFailure([&] { (void)mdc.LoadFromMemory(bytes); },
                                 [&](std::size_t n) {
                                     EXPECT_TRUE(IsLoadReason(mdc.LoadError(), OutOfMemoryReason)) << n;
                                     EXPECT_EQ(mdc.Model.Header.NumSurfaces, 0) << n;
                                     EXPECT_FALSE(mdc.Origin.FromMDC) << n;
                                 });
    EXPECT_GT(loads, 10u);
    ASSERT_TRUE(mdc.LoadFromMemory(bytes));

    TMD3 m = original;
    const std::vector<std::uint8_t> before = m.SaveToMemory();
    std::vector<std::uint8_t> written;
    std::string why;
    const std::size_t saves = ForEachAllocationFailure([&] { written = MD3ToMDCBytes(m, &why); },
                                                       [&](std::size_t n) {
                                                           EXPECT_TRUE(written.empty()) << n;
                                                           EXPECT_EQ(m.SaveToMemory(), before) << n;
                                                       });
    EXPECT_GT(saves, 10u);
    EXPECT_EQ(written, bytes);
}

// A failed save leaves the file that was there.
TEST(MDC, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("keep.mdc");
    WriteBytes(path, {1, 2, 3});
    TMDC mdc; // no frames: nothing to write
    EXPECT_FALSE(mdc.SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
}

// The fuzz target's seeds (fuzz/seeds/mdc) are files of this writer: a model with base and compressed
// frames and tags, and one with a surface of no vertices. TARVEL_WRITE_MDC_SEEDS=1 writes them anew after
// the writer changed; otherwise they must still be what it writes.
TEST(MDC, FuzzSeedsAreTheWritersFiles) {
    const std::string dir = std::string(TARVEL_SOURCE_DIR) + "/fuzz/seeds/mdc/";
    TMD3 empty = md3test::MakeModel(3, 1, 2, 0, 0);
    const std::pair<std::string, std::vector<std::uint8_t>> seeds[] = {
        {"moving_with_tags.mdc", Compressed(MovingModel(4, 2, 500))},
        {"surface_without_vertices.mdc", Compressed(empty)},
    };
    const char* write = std::getenv("TARVEL_WRITE_MDC_SEEDS");
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name);
        if (write && std::string(write) == "1") {
            std::filesystem::create_directories(dir);
            WriteBytes(dir + name, bytes);
        }
        EXPECT_EQ(ReadBytes(dir + name), bytes);
        TMDC mdc;
        EXPECT_TRUE(mdc.LoadFromMemory(bytes)) << mdc.LoadError();
    }
}

} // namespace
