#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "io/FileIO.h"
#include "support/MD3TestModels.h"
#include "models/uMD3.h"
#include "support/LoadReasonCheck.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;

namespace {

std::vector<std::string> FreeMD3Fixtures() {
    return FilesWithExt(Fixture("md3"), ".md3");
}

std::vector<std::string> AllMD3Fixtures() {
    auto files = FreeMD3Fixtures();
    for (const auto& f : FilesWithExt(ExtraFixturesDir(), ".md3"))
        files.push_back(f);
    return files;
}

bool SameMemory(const void* a, const void* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n) == 0;
}

// Every field but the offsets (which the writer recomputes).
void ExpectSameModel(const TMD3& a, const TMD3& b) {
    const THeaderFields& ha = a.Header;
    const THeaderFields& hb = b.Header;
    EXPECT_TRUE(SameMemory(&ha, &hb, offsetof(THeaderFields, OfsFrames)));
    ASSERT_EQ(a.Header.Frames.size(), b.Header.Frames.size());
    EXPECT_TRUE(SameMemory(a.Header.Frames.data(), b.Header.Frames.data(), a.Header.Frames.size() * 56));
    ASSERT_EQ(a.Header.Tags.size(), b.Header.Tags.size());
    EXPECT_TRUE(SameMemory(a.Header.Tags.data(), b.Header.Tags.data(), a.Header.Tags.size() * 112));
    ASSERT_EQ(a.Header.Surfaces.size(), b.Header.Surfaces.size());
    for (std::size_t i = 0; i < a.Header.Surfaces.size(); ++i) {
        const TSurface& sa = a.Header.Surfaces[i];
        const TSurface& sb = b.Header.Surfaces[i];
        const TSurfaceFields& fa = sa;
        const TSurfaceFields& fb = sb;
        EXPECT_TRUE(SameMemory(&fa, &fb, offsetof(TSurfaceFields, OfsTriangles)));
        ASSERT_EQ(sa.Shaders.size(), sb.Shaders.size());
        EXPECT_TRUE(SameMemory(sa.Shaders.data(), sb.Shaders.data(), sa.Shaders.size() * 68));
        ASSERT_EQ(sa.Triangles.size(), sb.Triangles.size());
        EXPECT_TRUE(SameMemory(sa.Triangles.data(), sb.Triangles.data(), sa.Triangles.size() * 12));
        ASSERT_EQ(sa.Vertices.size(), sb.Vertices.size());
        EXPECT_TRUE(SameMemory(sa.Vertices.data(), sb.Vertices.data(), sa.Vertices.size() * 8));
        ASSERT_EQ(sa.TexCoords.size(), sb.TexCoords.size());
        for (std::size_t v = 0; v < sa.TexCoords.size(); ++v) {
            EXPECT_EQ(sa.TexCoords[v].S, sb.TexCoords[v].S);
            // Two subtractions from 1 in single precision may move the lowest bits.
            EXPECT_NEAR(sa.TexCoords[v].T, sb.TexCoords[v].T, 1e-6f);
        }
    }
}

// Equal bytes, except that T of a texture coordinate may differ in its lowest bits (two subtractions from 1).
bool SameBytesButTexCoordBits(const TMD3& m, const std::vector<std::uint8_t>& a,
                              const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return false;
    std::vector<bool> isT(a.size(), false);
    std::size_t p = static_cast<std::size_t>(m.Header.OfsSurfaces);
    for (const TSurface& s : m.Header.Surfaces) {
        for (int v = 0; v < s.NumVerts; ++v) {
            const std::size_t at =
                p + static_cast<std::size_t>(s.OfsST) + static_cast<std::size_t>(v) * 8 + 4;
            for (std::size_t k = 0; k < 4; ++k)
                isT[at + k] = true;
        }
        p += static_cast<std::size_t>(s.OfsEnd);
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (!isT[i]) return false;
        float fa, fb;
        const std::size_t f = i & ~std::size_t{3}; // every block of the file is 4-byte aligned
        std::memcpy(&fa, a.data() + f, 4);
        std::memcpy(&fb, b.data() + f, 4);
        if (std::fabs(fa - fb) > 1e-6f) return false;
    }
    return true;
}

// a as read from the file, b as read back from the writer's output.
bool InWriterLayout(const TMD3& a, const TMD3& b) {
    const THeaderFields& ha = a.Header;
    const THeaderFields& hb = b.Header;
    if (std::memcmp(&ha, &hb, sizeof ha) != 0) return false;
    for (std::size_t i = 0; i < a.Header.Surfaces.size(); ++i) {
        const TSurfaceFields& sa = a.Header.Surfaces[i];
        const TSurfaceFields& sb = b.Header.Surfaces[i];
        if (std::memcmp(&sa, &sb, sizeof sa) != 0) return false;
    }
    return true;
}

TEST(MD3Fixtures, RealFilesRoundTrip) {
    const auto files = AllMD3Fixtures();
    ASSERT_GE(files.size(), 13u);
    int identical = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        TMD3 a;
        ASSERT_TRUE(a.LoadFromFile(path));
        EXPECT_EQ(a.Header.Frames.size(), static_cast<std::size_t>(a.Header.NumFrames));
        EXPECT_EQ(a.Header.Tags.size(), static_cast<std::size_t>(a.Header.NumFrames * a.Header.NumTags));
        EXPECT_EQ(a.Header.Surfaces.size(), static_cast<std::size_t>(a.Header.NumSurfaces));
        const auto original = ReadBytes(path);
        const TMD3 asRead = a; // the writer recomputes the offsets held in a
        const auto saved = a.SaveToMemory();
        ASSERT_FALSE(saved.empty());
        TMD3 b;
        ASSERT_TRUE(b.LoadFromMemory(saved));
        ExpectSameModel(a, b);
        // A file already in the writer's layout (same offsets before and after) comes back byte for byte,
        // texture coordinates up to their lowest bits.
        if (InWriterLayout(asRead, b)) {
            ++identical;
            EXPECT_TRUE(SameBytesButTexCoordBits(b, original, saved));
        }
    }
    EXPECT_GE(identical, 7);
}

TEST(MD3Fixtures, KnownFacts) {
    TMD3 m;
    ASSERT_TRUE(m.LoadFromFile(Fixture("md3/bfg.md3")));
    EXPECT_EQ(m.Header.NumFrames, 1);
    EXPECT_EQ(m.Header.NumTags, 3);
    EXPECT_EQ(m.Header.NumSkins, 2);
    ASSERT_EQ(m.Header.NumSurfaces, 2);
    EXPECT_EQ(ArrayToName(m.Header.Tags[0].Name), "tag_flash");
    EXPECT_EQ(ArrayToName(m.Header.Tags[2].Name), "tag_weapon");
    int verts = 0, tris = 0;
    for (const TSurface& s : m.Header.Surfaces) {
        verts += s.NumVerts;
        tris += s.NumTriangles;
    }
    EXPECT_EQ(verts, 675);
    EXPECT_EQ(tris, 599);

    TMD3 g;
    ASSERT_TRUE(g.LoadFromFile(Fixture("md3/grenade_launcher.md3")));
    EXPECT_EQ(g.Header.NumFrames, 60);
    EXPECT_EQ(g.Header.NumTags, 2);
    EXPECT_EQ(ArrayToName(g.Header.Tags[59 * 2 + 1].Name), "tag_weapon");

    TMD3 hand; // tag-only animated file
    ASSERT_TRUE(hand.LoadFromFile(Fixture("md3/grenade_launcher_hand.md3")));
    EXPECT_EQ(hand.Header.NumFrames, 15);
    EXPECT_EQ(hand.Header.NumSurfaces, 0);
    EXPECT_EQ(hand.Header.Tags.size(), 15u);
}

TEST(MD3Read, TexCoordsFlippedInMemoryOnly) {
    TMD3 m = md3test::MakeModel(1, 0, 1); // T = 0.25 held
    auto bytes = m.SaveToMemory();
    EXPECT_EQ(m.Header.Surfaces[0].TexCoords[0].T, 0.25f); // held value unchanged by writing
    float stored;
    std::memcpy(&stored, bytes.data() + 108 + 56 + 108 + 68 + 12 + 4, 4);
    EXPECT_EQ(stored, 0.75f);
    TMD3 r;
    ASSERT_TRUE(r.LoadFromMemory(bytes));
    EXPECT_EQ(r.Header.Surfaces[0].TexCoords[0].T, 0.25f);
}

TEST(MD3Read, ShortAndWrongFilesFail) {
    TMD3 m;
    EXPECT_FALSE(m.LoadFromMemory(std::vector<std::uint8_t>(107, 0)));
    EXPECT_EQ(m.LoadError(), R"(not an MD3 file: ident "\x00\x00\x00\x00" at offset 0 (expected "IDP3"))");
    std::vector<std::uint8_t> wrong(108, 0);
    std::memcpy(wrong.data(), "IDP2", 4);
    EXPECT_FALSE(m.LoadFromMemory(wrong));
    EXPECT_EQ(m.LoadError(), R"(not an MD3 file: ident "IDP2" at offset 0 (expected "IDP3"))");

    const auto good = ReadBytes(Fixture("md3/camera.md3"));
    for (std::size_t cut = 0; cut < 108; ++cut) {
        std::vector<std::uint8_t> b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(m.LoadFromMemory(b)) << cut;
        EXPECT_TRUE(
            IsLoadReason(m.LoadError(), "header: 108 bytes at offset 0 run past the end of the file (" +
                                            std::to_string(cut) + " bytes)"));
    }
    // Cut anywhere inside the data: the reader notices.
    for (std::size_t cut = 108; cut < good.size(); cut += 97) {
        std::vector<std::uint8_t> b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(m.LoadFromMemory(b)) << cut;
        EXPECT_TRUE(IsLoadReason(m.LoadError(), "(" + std::to_string(cut) + " bytes"));
    }
    std::vector<std::uint8_t> last(good.begin(), good.end() - 1);
    EXPECT_FALSE(m.LoadFromMemory(last));
    EXPECT_TRUE(IsLoadReason(m.LoadError(), ": vertices: "));
}

TEST(MD3Read, MissingFileRaisesFileError) {
    TMD3 m;
    EXPECT_THROW(m.LoadFromFile("/nonexistent/folder/x.md3"), EFileError);
}

// Offsets of the fields in the header and in the first surface header of a file in the writer's layout.
struct Corruption {
    const char* what;
    std::size_t offset; // absolute byte offset (surface fields: relative to OfsSurfaces, flagged)
    bool inSurface;
    std::int32_t value;
    const char* reason; // part of the reason given
};

TEST(MD3Read, CorruptedCountsAndOffsetsFail) {
    const auto good = ReadBytes(Fixture("md3/bfg.md3"));
    std::int32_t ofsSurfaces;
    std::memcpy(&ofsSurfaces, good.data() + 100, 4);
    const Corruption cases[] = {
        {"NumFrames huge", 76, false, 0x7FFFFFFF,
         "frames: 2147483647 records of 56 bytes at offset 108 run past"},
        {"NumFrames negative", 76, false, -1, "negative count in the header: NumFrames = -1"},
        {"NumTags huge", 80, false, 0x7FFFFFFF, "tags: 2147483647 records of 112 bytes"},
        {"NumSurfaces huge", 84, false, 0x7FFFFFFF,
         "header: NumSurfaces = 2147483647 is more than the file can hold"},
        {"NumSurfaces negative", 84, false, -5, "negative count in the header: NumSurfaces = -5"},
        {"OfsFrames past end", 92, false, 0x7FFFFFF0, "frames: 56 bytes at offset 2147483632 run past"},
        {"OfsFrames negative", 92, false, -100, "frames: offset -100 is negative"},
        {"OfsTags past end", 96, false, 0x7FFFFFF0,
         "tags: 3 records of 112 bytes at offset 2147483632 run past"},
        {"OfsSurfaces past end", 100, false, 0x7FFFFFF0,
         "surface 0 header: 108 bytes at offset 2147483632 run past"},
        {"surface NumShaders huge", 76, true, 0x7FFFFFFF, "surface 0 \"x_bfg\": shaders: 2147483647 records"},
        {"surface NumVerts huge", 80, true, 0x7FFFFFFF,
         "surface 0 \"x_bfg\": texture coordinates: 2147483647"},
        {"surface NumTriangles huge", 84, true, 0x7FFFFFFF, "surface 0 \"x_bfg\": triangles: 2147483647"},
        {"surface NumVerts negative", 80, true, -1, "negative count in surface 0 \"x_bfg\": NumVerts = -1"},
        {"surface OfsTriangles past end", 88, true, 0x7FFFFFF0, "surface 0 \"x_bfg\": triangles: "},
        {"surface OfsShaders negative", 92, true, -0x7FFFFFF0, "surface 0 \"x_bfg\": shaders: offset -"},
        {"surface OfsST past end", 96, true, 0x7FFFFFF0, "surface 0 \"x_bfg\": texture coordinates: "},
        {"surface OfsXyzNormals past end", 100, true, 0x7FFFFFF0, "surface 0 \"x_bfg\": vertices: "},
    };
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = good;
        const std::size_t at = c.offset + (c.inSurface ? static_cast<std::size_t>(ofsSurfaces) : 0);
        std::memcpy(b.data() + at, &c.value, 4);
        TMD3 m;
        EXPECT_FALSE(m.LoadFromMemory(b));
        EXPECT_TRUE(IsLoadReason(m.LoadError(), c.reason));
    }
}

TEST(MD3Read, ContradictionsRejectedOrKept) {
    TMD3 src = md3test::MakeModel(2, 1, 1, 4, 2);
    src.Header.Surfaces[0].Triangles[1].Indexes[2] = 4; // == NumVerts
    TMD3 m;
    EXPECT_FALSE(m.LoadFromMemory(src.SaveToMemory()));
    EXPECT_TRUE(IsLoadReason(m.LoadError(), ": triangle 1 refers to vertex 4 of 4"));
    src.Header.Surfaces[0].Triangles[1].Indexes[2] = -1;
    EXPECT_FALSE(m.LoadFromMemory(src.SaveToMemory()));
    EXPECT_TRUE(IsLoadReason(m.LoadError(), ": triangle 1 refers to vertex -1 of 4"));

    // A surface frame count that differs from the header is read with the header's count and kept as held.
    TMD3 odd = md3test::MakeModel(1, 0, 1);
    odd.Header.Surfaces[0].NumFrames = 0;
    const auto bytes = odd.SaveToMemory();
    ASSERT_TRUE(m.LoadFromMemory(bytes));
    EXPECT_EQ(m.Header.Surfaces[0].NumFrames, 0);
    EXPECT_EQ(m.Header.Surfaces[0].Vertices.size(), 3u);
    EXPECT_EQ(m.SaveToMemory(), bytes);
}

TEST(MD3Read, NoTagsNoTagBlock) {
    TMD3 m;
    ASSERT_TRUE(m.LoadFromFile(Fixture("md3/camera.md3")));
    EXPECT_EQ(m.Header.NumTags, 0);
    EXPECT_TRUE(m.Header.Tags.empty());
}

TEST(MD3Write, ModelWithoutSurfaces) {
    TMD3 m = md3test::MakeModel(3, 2, 0);
    const auto bytes = m.SaveToMemory();
    const std::size_t size = 108 + 3 * 56 + 3 * 2 * 112;
    ASSERT_EQ(bytes.size(), size);
    std::int32_t ofsEnd;
    std::memcpy(&ofsEnd, bytes.data() + 104, 4);
    EXPECT_EQ(static_cast<std::size_t>(ofsEnd), size);
}

TEST(MD3Write, OffsetsRecomputed) {
    TMD3 m = md3test::MakeModel(2, 1, 2, 5, 3);
    m.Header.OfsFrames = 9999;
    m.Header.Surfaces[1].OfsST = -7;
    const auto bytes = m.SaveToMemory();
    EXPECT_EQ(m.Header.OfsFrames, 108);
    EXPECT_EQ(m.Header.OfsTags, 108 + 2 * 56);
    EXPECT_EQ(m.Header.OfsSurfaces, 108 + 2 * 56 + 2 * 112);
    const TSurface& s = m.Header.Surfaces[1];
    EXPECT_EQ(s.OfsShaders, 108);
    EXPECT_EQ(s.OfsTriangles, 108 + 68);
    EXPECT_EQ(s.OfsST, 108 + 68 + 36);
    EXPECT_EQ(s.OfsXyzNormals, 108 + 68 + 36 + 40);
    EXPECT_EQ(s.OfsEnd, 108 + 68 + 36 + 40 + 80);
    EXPECT_EQ(static_cast<std::size_t>(m.Header.OfsEnd), bytes.size());
}

TEST(MD3Write, FailedSaveKeepsPreviousFile) {
    TempDir dir;
    const std::string target = dir.File("model.md3");
    TMD3 m = md3test::MakeModel(1, 0, 1);
    ASSERT_TRUE(m.SaveToFile(target));
    const auto before = ReadBytes(target);
    // A model whose counts contradict its arrays cannot be written: false, and the old file stays.
    TMD3 broken = md3test::MakeModel(1, 0, 1);
    broken.Header.NumFrames = 2;
    EXPECT_FALSE(broken.SaveToFile(target));
    EXPECT_EQ(ReadBytes(target), before);
    // No temporary files are left behind.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(MD3Write, UncreatableFileRaisesFileError) {
    TMD3 m = md3test::MakeModel(1, 0, 1);
    EXPECT_THROW(m.SaveToFile("/nonexistent/folder/x.md3"), EFileError);
}

TEST(MD3Normals, EncodeDecodeTable) {
    struct Case {
        TVector v;
        std::uint16_t packed;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0},
        {{0, 0, -1}, 128},
        {{1, 0, 0}, 64},
        {{0, 1, 0}, 16448},
        {{-1, 0, 0},
         static_cast<std::uint16_t>((128 << 8) | 64)}, // atan2 = pi -> 127.5 -> 128 (ties to even)
        {{0, -1, 0}, static_cast<std::uint16_t>((192 << 8) | 64)}, // -63.75 -> -64 -> 192
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeNormal(c.v), c.packed) << c.v.X << "," << c.v.Y << "," << c.v.Z;
    const TVector up = DecodeNormal(0);
    EXPECT_EQ(up.X, 0.0f);
    EXPECT_EQ(up.Y, 0.0f);
    EXPECT_EQ(up.Z, 1.0f);
    // Decoding then encoding gives the same code for latitudes up to pi, away from the poles. (Above pi the
    // angle wraps through the 8-bit mask while the steps are 2*pi/255, so the code moves by one: that is the
    // format.)
    for (int lat = 0; lat < 128; lat += 5)
        for (int lng = 3; lng < 125; lng += 7) {
            const auto n = static_cast<std::uint16_t>((lat << 8) | lng);
            const TVector d = DecodeNormal(n);
            EXPECT_NEAR(d.X * d.X + d.Y * d.Y + d.Z * d.Z, 1.0f, 1e-5f);
            const std::uint16_t e = EncodeNormal(d);
            EXPECT_EQ(e & 0xFF, lng);
            EXPECT_EQ(e >> 8, lat) << lat << " " << lng;
        }
}

TEST(MD3Names, NameToArrayAndShaderNames) {
    char name[64];
    std::memset(name, 'x', sizeof name);
    NameToArray("abc", name);
    EXPECT_EQ(std::string(name, 3), "abc");
    for (int i = 3; i < 64; ++i)
        EXPECT_EQ(name[i], 0);
    const std::string seventy(70, 'q');
    NameToArray(seventy, name);
    for (char c : name)
        EXPECT_EQ(c, 'q');
    EXPECT_EQ(ArrayToName(name), std::string(64, 'q'));

    TMD3 m = md3test::MakeModel(1, 0, 2);
    m.SetShaderName(1, "models/new");
    EXPECT_EQ(ArrayToName(m.Header.Surfaces[1].Shaders[0].Name), "models/new");
    m.Header.Surfaces[0].NumShaders = 0;
    m.Header.Surfaces[0].Shaders.clear();
    m.SetShaderName(0, "nothing"); // no shader record: unchanged, no crash
    m.SetShaderName(5, "nothing");
    m.SetShaderName(-1, "nothing");
    EXPECT_TRUE(m.Header.Surfaces[0].Shaders.empty());
}

TEST(MD3Sizes, Helpers) {
    TMD3 m = md3test::MakeModel(4, 2, 2, 10, 6);
    EXPECT_EQ(m.FramesSize(), 4 * 56);
    EXPECT_EQ(m.TagsSize(), 4 * 2 * 112);
    EXPECT_EQ(m.ShadersSize(0), 68);
    EXPECT_EQ(m.TrianglesSize(1), 72);
    EXPECT_EQ(m.TexCoordsSize(1), 80);
    EXPECT_EQ(m.VerticesSize(1), 10 * 4 * 8);
    EXPECT_EQ(m.SurfaceSize(0), 108 + 68 + 72 + 80 + 320);
    EXPECT_EQ(m.SurfaceSize(2), 0);
    EXPECT_EQ(m.VerticesSize(-1), 0);
    EXPECT_EQ(m.SurfacesSize(), 2 * m.SurfaceSize(0));
    m.Clear();
    EXPECT_EQ(m.Header.NumFrames, 0);
    EXPECT_EQ(m.Header.NumSurfaces, 0);
    EXPECT_TRUE(m.Header.Surfaces.empty());
    EXPECT_TRUE(m.IsMD3()); // other header fields keep their values
}

} // namespace
