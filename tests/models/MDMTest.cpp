#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "io/FileIO.h"
#include "support/SkeletalTestModels.h"
#include "models/uMDM.h"
#include "models/uPose.h"
#include "support/LoadReasonCheck.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;

namespace {

bool SameBytes(const void* a, const void* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n) == 0;
}

// Every field but the offsets, which the writer recomputes.
void ExpectSameModel(const TMDM& a, const TMDM& b) {
    EXPECT_TRUE(SameBytes(&a.Header, &b.Header, offsetof(TMDMHeader, OfsSurfaces)));
    EXPECT_EQ(a.Header.NumSurfaces, b.Header.NumSurfaces);
    EXPECT_EQ(a.Header.NumTags, b.Header.NumTags);
    ASSERT_EQ(a.Surfaces.size(), b.Surfaces.size());
    for (std::size_t i = 0; i < a.Surfaces.size(); ++i) {
        const TMDMSurface& sa = a.Surfaces[i];
        const TMDMSurface& sb = b.Surfaces[i];
        EXPECT_TRUE(SameBytes(&sa, &sb, offsetof(TMDMSurfaceFields, OfsHeader)));
        EXPECT_EQ(sa.NumVerts, sb.NumVerts);
        EXPECT_EQ(sa.NumTriangles, sb.NumTriangles);
        EXPECT_EQ(sa.NumBoneRefs, sb.NumBoneRefs);
        ASSERT_EQ(sa.Vertices.size(), sb.Vertices.size());
        for (std::size_t v = 0; v < sa.Vertices.size(); ++v) {
            const TMDMVertexFields& va = sa.Vertices[v];
            const TMDMVertexFields& vb = sb.Vertices[v];
            EXPECT_TRUE(SameBytes(&va, &vb, sizeof va));
            ASSERT_EQ(sa.Vertices[v].Weights.size(), sb.Vertices[v].Weights.size());
            EXPECT_TRUE(SameBytes(sa.Vertices[v].Weights.data(), sb.Vertices[v].Weights.data(),
                                  sa.Vertices[v].Weights.size() * sizeof(TMDMWeight)));
        }
        ASSERT_EQ(sa.Triangles.size(), sb.Triangles.size());
        EXPECT_TRUE(SameBytes(sa.Triangles.data(), sb.Triangles.data(), sa.Triangles.size() * 12));
        EXPECT_EQ(sa.CollapseMap, sb.CollapseMap);
        EXPECT_EQ(sa.BoneRefs, sb.BoneRefs);
    }
    ASSERT_EQ(a.Tags.size(), b.Tags.size());
    for (std::size_t t = 0; t < a.Tags.size(); ++t) {
        const TMDMTagFields& ta = a.Tags[t];
        const TMDMTagFields& tb = b.Tags[t];
        EXPECT_TRUE(SameBytes(&ta, &tb, sizeof ta)); // the tags' own offset fields are carried as well
        EXPECT_EQ(a.Tags[t].BoneRefs, b.Tags[t].BoneRefs);
    }
}

// Answers every limit question with one answer and records the questions.
struct TAnswers {
    bool Answer = true;
    std::vector<std::string> Asked;
    TLimitQuestion Callback() {
        return [this](const std::string& m) {
            Asked.push_back(m);
            return Answer;
        };
    }
};

void ExpectEmpty(const TMDM& m) {
    EXPECT_TRUE(m.Surfaces.empty());
    EXPECT_TRUE(m.Tags.empty());
    EXPECT_EQ(m.Header.NumSurfaces, 0u);
    EXPECT_EQ(m.Header.NumTags, 0u);
}

template <typename T> void Put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
    ASSERT_LE(at + sizeof value, bytes.size());
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(MDM, RoundTripRecomputesOffsetsAndKeepsEverythingElse) {
    TMDM a = skeltest::MakeMesh();
    // Offsets held in memory are of no account: the writer computes them from the counts.
    a.Header.OfsTags = 12345;
    a.Surfaces[0].OfsTriangles = 1;
    const std::vector<std::uint8_t> bytes = a.SaveToMemory();
    ASSERT_FALSE(bytes.empty());

    EXPECT_EQ(a.Header.OfsSurfaces, 100u);
    EXPECT_EQ(a.Header.OfsEnd, bytes.size());
    const TMDMSurface& s0 = a.Surfaces[0];
    const std::uint32_t weights = 1 + 1 + 2 + 0 + 3;
    EXPECT_EQ(s0.OfsHeader, -100);
    EXPECT_EQ(s0.OfsVerts, 176u);
    EXPECT_EQ(s0.OfsTriangles, 176u + 5 * 24 + weights * 20);
    EXPECT_EQ(s0.OfsCollapseMap, s0.OfsTriangles + 2 * 12);
    EXPECT_EQ(s0.OfsBoneRefs, s0.OfsCollapseMap + 5 * 4);
    EXPECT_EQ(s0.OfsEnd, s0.OfsBoneRefs + 4 * 4);
    EXPECT_EQ(a.Surfaces[1].OfsHeader, -static_cast<std::int32_t>(100 + s0.OfsEnd));
    EXPECT_EQ(a.Surfaces[1].OfsEnd, 176u); // no vertices, no triangles, no references: the block alone
    EXPECT_EQ(a.Header.OfsTags, 100 + s0.OfsEnd + 176);
    EXPECT_EQ(a.Header.OfsEnd, a.Header.OfsTags + (128 + 3 * 4) * 2);

    TMDM b;
    ASSERT_TRUE(b.LoadFromMemory(bytes));
    ExpectSameModel(a, b);
    EXPECT_EQ(b.LOD[0].VertexCount, 5u);
    EXPECT_EQ(b.LOD[0].LODVertexCount, 5u);
    EXPECT_EQ(b.SaveToMemory(), bytes);

    // Through a file, into a fresh object that is then moved into the long-lived one.
    TempDir dir;
    ASSERT_TRUE(a.SaveToFile(dir.File("m.mdm")));
    EXPECT_EQ(ReadBytes(dir.File("m.mdm")), bytes);
    TMDM fresh;
    ASSERT_TRUE(fresh.LoadFromFile(dir.File("m.mdm")));
    TMDM current = skeltest::MakeShaped(1, 0, 3, 1);
    current = std::move(fresh);
    ExpectSameModel(a, current);
}

TEST(MDM, TagsAreReadOneAfterAnotherAndWrittenWithTheirOwnOffsetFields) {
    TMDM a = skeltest::MakeMesh();
    a.Tags[0].OfsBoneRefs = 7;
    a.Tags[0].OfsEnd = 0xDEADBEEF;
    a.Tags[1].OfsBoneRefs = 0;
    a.Tags[1].OfsEnd = 3;
    const auto bytes = a.SaveToMemory();
    std::uint32_t field = 0;
    std::memcpy(&field, bytes.data() + a.Header.OfsTags + 124, 4);
    EXPECT_EQ(field, 0xDEADBEEFu);
    TMDM b;
    ASSERT_TRUE(b.LoadFromMemory(bytes));
    ExpectSameModel(a, b);
    EXPECT_EQ(b.Tags[1].OfsEnd, 3u);
    EXPECT_EQ(b.SaveToMemory(), bytes);
}

struct TLimitCase {
    const char* Name;
    std::uint32_t Surfaces, Tags, Vertices, Triangles;
    const char* Question; // expected text, or nullptr when none is asked
};

TEST(MDM, LimitQuestionsAtAndAboveTheLimits) {
    const TLimitCase cases[] = {
        {"32 surfaces", 32, 0, 1, 0, nullptr},
        {"33 surfaces", 33, 0, 1, 0, "MAX_SURFACES limit exceeded: 33 > 32\r\nContinue loading?.."},
        {"128 tags", 1, 128, 1, 0, nullptr},
        {"129 tags", 1, 129, 1, 0, "MAX_TAGS limit exceeded: 129 > 128\r\nContinue loading?.."},
        {"6000 vertices", 1, 0, 6000, 0, nullptr},
        {"6001 vertices", 1, 0, 6001, 0, "MAX_VERTICES limit exceeded: 6001 > 6000\r\nContinue loading?.."},
        {"8192 triangles", 1, 0, 3, 8192, nullptr},
        {"8193 triangles", 1, 0, 3, 8193, "MAX_TRIANGLES limit exceeded: 8193 > 8192\r\nContinue loading?.."},
    };
    for (const TLimitCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMDM source = skeltest::MakeShaped(c.Surfaces, c.Tags, c.Vertices, c.Triangles);
        const auto bytes = source.SaveToMemory();
        ASSERT_FALSE(bytes.empty());
        for (bool yes : {true, false}) {
            SCOPED_TRACE(yes ? "Yes" : "No");
            TAnswers answers{yes, {}};
            TMDM m = skeltest::MakeMesh(); // the reader empties whatever was held
            const bool ok = m.LoadFromMemory(bytes, answers.Callback());
            if (!c.Question) {
                EXPECT_TRUE(answers.Asked.empty());
                EXPECT_TRUE(ok);
            } else {
                ASSERT_EQ(answers.Asked.size(), 1u);
                EXPECT_EQ(answers.Asked[0], c.Question);
                EXPECT_EQ(ok, yes);
            }
            if (ok) {
                ExpectSameModel(source, m);
                EXPECT_EQ(m.LoadError(), "");
            } else {
                ExpectEmpty(m);
                const std::string question(c.Question);
                EXPECT_EQ(m.LoadError(), "loading stopped at the limit question: " +
                                             question.substr(0, question.find('\r')));
            }
        }
    }
}

TEST(MDM, VertexQuestionComesForEachSurfaceAfterItsBlock) {
    // Two surfaces over the limit: "Yes" to both reads the whole model; "No" at the first stops at once.
    TMDM source = skeltest::MakeShaped(2, 0, 6001, 0);
    const auto bytes = source.SaveToMemory();
    TAnswers yes{true, {}};
    TMDM m;
    EXPECT_TRUE(m.LoadFromMemory(bytes, yes.Callback()));
    EXPECT_EQ(yes.Asked.size(), 2u);
    TAnswers no{false, {}};
    EXPECT_FALSE(m.LoadFromMemory(bytes, no.Callback()));
    EXPECT_EQ(no.Asked.size(), 1u);
    ExpectEmpty(m);
    // Without a callback every question counts as answered "Yes".
    EXPECT_TRUE(m.LoadFromMemory(bytes));
}

TEST(MDM, SurfacesBeyondTheLODTableLoadWithoutEntries) {
    TMDM source = skeltest::MakeShaped(34, 0, 4, 1);
    TMDM m;
    ASSERT_TRUE(m.LoadFromMemory(source.SaveToMemory()));
    EXPECT_EQ(m.Surfaces.size(), 34u);
    EXPECT_EQ(m.LOD[31].VertexCount, 4u);
    m.LOD[31].LODVertexCount = 2;
    EXPECT_EQ(m.SurfaceLOD(31).LODVertexCount, 2u);
    EXPECT_EQ(m.SurfaceLOD(33).VertexCount, 4u); // drawn in full, never reduced
    EXPECT_EQ(m.SurfaceLOD(33).LODVertexCount, 4u);
}

TEST(MDM, WrongIdentIsRefusedByBothReaders) {
    TMDM source = skeltest::MakeMesh();
    auto bytes = source.SaveToMemory();
    bytes[3] = 'X'; // "MDMX"
    TMDM m = skeltest::MakeMesh();
    EXPECT_FALSE(m.LoadFromMemory(bytes));
    EXPECT_EQ(m.LoadError(), R"(not an MDM file: ident "MDMX" at offset 0 (expected "MDMW"))");
    ExpectEmpty(m);
    TMDM held = skeltest::MakeMesh();
    EXPECT_FALSE(held.LoadTagsFromMemory(bytes));
    EXPECT_EQ(held.LoadError(), m.LoadError());
    ExpectSameModel(skeltest::MakeMesh(), held);
    TempDir dir;
    WriteBytes(dir.File("x.mdm"), {'I', 'D', 'P', '3'});
    EXPECT_FALSE(m.LoadFromFile(dir.File("x.mdm")));
    EXPECT_EQ(m.LoadError(), R"(not an MDM file: ident "IDP3" at offset 0 (expected "MDMW"))");
    EXPECT_THROW(m.LoadFromFile(dir.File("missing.mdm")), EFileError);
    EXPECT_THROW(held.LoadTagsFromFile(dir.File("missing.mdm")), EFileError);
}

TEST(MDM, EveryShortReadFails) {
    // The last byte of a written file belongs to a record, so every cut, in whatever section, is a short
    // read.
    TMDM source = skeltest::MakeMesh();
    const auto bytes = source.SaveToMemory();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        TMDM m;
        ASSERT_FALSE(m.LoadFromMemory(std::span(bytes.data(), n))) << "cut at " << n;
        EXPECT_TRUE(IsLoadReason(m.LoadError(), "(" + std::to_string(n) + " bytes"));
        ExpectEmpty(m);
        TMDM held = skeltest::MakeShaped(1, 1, 3, 1);
        ASSERT_FALSE(held.LoadTagsFromMemory(std::span(bytes.data(), n))) << "cut at " << n;
        EXPECT_TRUE(IsLoadReason(held.LoadError(), "(" + std::to_string(n) + " bytes"));
        ASSERT_EQ(held.Tags.size(), 1u);
        EXPECT_EQ(held.Header.NumTags, 1u);
    }
}

TEST(MDM, LoadTagsReplacesOnlyTheTags) {
    TMDM held = skeltest::MakeShaped(2, 3, 4, 2);
    const TMDM before = held;

    TMDM other = skeltest::MakeMesh();
    ASSERT_TRUE(held.LoadTagsFromMemory(other.SaveToMemory()));
    ASSERT_EQ(held.Tags.size(), 2u);
    EXPECT_EQ(held.Header.NumTags, 2u);
    EXPECT_EQ(ArrayToName(held.Tags[1].Name), "tag_arm");
    EXPECT_EQ(held.Tags[1].BoneRefs, (std::vector<std::uint32_t>{0, 1, 3}));
    EXPECT_EQ(held.Surfaces.size(), 2u);
    EXPECT_EQ(ArrayToName(held.Header.Name), "shaped"); // the held header keeps its other fields

    // A file without tags leaves the model without tags; the surfaces are untouched.
    TMDM noTags = skeltest::MakeShaped(1, 0, 3, 1);
    ASSERT_TRUE(held.LoadTagsFromMemory(noTags.SaveToMemory()));
    EXPECT_TRUE(held.Tags.empty());
    EXPECT_EQ(held.Header.NumTags, 0u);
    TMDM expected = before;
    expected.Tags.clear();
    expected.Header.NumTags = 0;
    ExpectSameModel(expected, held);
}

TEST(MDM, DecliningTheTagQuestionKeepsTheLoadedModel) {
    TMDM many = skeltest::MakeShaped(1, 129, 3, 1);
    const auto bytes = many.SaveToMemory();
    TMDM held = skeltest::MakeMesh();
    TAnswers no{false, {}};
    EXPECT_FALSE(held.LoadTagsFromMemory(bytes, no.Callback()));
    ASSERT_EQ(no.Asked.size(), 1u);
    EXPECT_EQ(no.Asked[0], "MAX_TAGS limit exceeded: 129 > 128\r\nContinue loading?..");
    EXPECT_EQ(held.LoadError(), "loading stopped at the limit question: MAX_TAGS limit exceeded: 129 > 128");
    ExpectSameModel(skeltest::MakeMesh(), held);

    TAnswers yes{true, {}};
    EXPECT_TRUE(held.LoadTagsFromMemory(bytes, yes.Callback()));
    EXPECT_EQ(held.Tags.size(), 129u);
    EXPECT_EQ(held.Surfaces.size(), 2u);
}

TEST(MDM, ContradictoryFilesAreRefusedWithoutAQuestion) {
    TMDM source = skeltest::MakeMesh();
    const auto good = source.SaveToMemory();
    const std::size_t s0 = 100;
    const std::size_t s1 = s0 + source.Surfaces[0].OfsEnd;
    struct TCase {
        const char* Name;
        std::size_t At;
        std::uint32_t Value;
        const char* Reason; // part of the reason given
    } cases[] = {
        {"surface count beyond the file", 80, 0x7FFFFFFF,
         "header: NumSurfaces = 2147483647 is more than the file"},
        {"tag count beyond the file", 88, 0xFFFFFFFF, "header: NumTags = 4294967295 is more than the file"},
        {"vertex count beyond the file", s0 + 144, 0x10000000,
         "surface 0 \"body\": NumVerts = 268435456 is more"},
        {"triangle count beyond the file", s0 + 152, 0x10000000,
         "surface 0 \"body\": NumTriangles = 268435456"},
        {"reference count beyond the file", s0 + 164, 0x10000000,
         "surface 0 \"body\": bone references: 268435456 records of 4 bytes"},
        {"weight count beyond the file", s0 + 176 + 20, 0x40000000,
         "surface 0 \"body\": vertex 0 weights: 1073741824 records of 20 bytes at offset 300 run past"},
        {"triangle index not below the vertex count", s0 + source.Surfaces[0].OfsTriangles + 8, 5,
         "surface 0 \"body\": triangle 0 refers to vertex 5 of 5"},
        {"collapse-map entry not below the vertex count", s0 + source.Surfaces[0].OfsCollapseMap + 4, 5,
         "surface 0 \"body\": collapse-map entry 1 refers to vertex 5 of 5"},
        {"tags beyond the end", 92, 0xFFFFFF00,
         "tags: 2 records of at least 128 bytes at offset 4294967040 run past"},
        {"tag reference count beyond the file", source.Header.OfsTags + 116, 0x20000000,
         "tag 0 \"tag_head\": bone references: 536870912 records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bytes = good;
        Put(bytes, c.At, c.Value);
        TAnswers answers{true, {}};
        TMDM m;
        EXPECT_FALSE(m.LoadFromMemory(bytes, answers.Callback()));
        EXPECT_TRUE(IsLoadReason(m.LoadError(), c.Reason));
        EXPECT_TRUE(answers.Asked.empty());
        ExpectEmpty(m);
    }
    // Offsets of sections that are empty are never followed.
    auto bytes = good;
    Put(bytes, s1 + 148, std::uint32_t{0xFFFFFFF0}); // vertex offset of the surface without vertices
    Put(bytes, s1 + 156, std::uint32_t{0xFFFFFFF0});
    Put(bytes, s1 + 160, std::uint32_t{0xFFFFFFF0});
    Put(bytes, s1 + 168, std::uint32_t{0xFFFFFFF0});
    TMDM m;
    EXPECT_TRUE(m.LoadFromMemory(bytes));
}

TEST(MDM, AVertexWithoutWeightsTakesTwentyFourBytes) {
    TMDM m;
    m.Surfaces.resize(1);
    TMDMSurface& s = m.Surfaces[0];
    s.Vertices.resize(2);
    s.NumVerts = 2;
    s.CollapseMap = {0, 0};
    m.Header.NumSurfaces = 1;
    const auto bytes = m.SaveToMemory();
    EXPECT_EQ(bytes.size(), 100u + 176 + 2 * 24 + 2 * 4);
    TMDM back;
    ASSERT_TRUE(back.LoadFromMemory(bytes));
    EXPECT_EQ(back.Surfaces[0].Vertices[1].Weights.size(), 0u);
}

TEST(MDM, ClearHasLODAndSetSurfaceShader) {
    TMDM m = skeltest::MakeMesh();
    EXPECT_FALSE(m.HasLOD());
    m.Surfaces[0].CollapseMap[3] = 1;
    EXPECT_TRUE(m.HasLOD());

    m.SetSurfaceShader(0, std::string(70, 'a'));
    EXPECT_EQ(ArrayToName(m.Surfaces[0].Shader), std::string(63, 'a'));
    EXPECT_EQ(m.Surfaces[0].Shader[63], '\0');
    m.SetSurfaceShader(0, "short");
    EXPECT_EQ(ArrayToName(m.Surfaces[0].Shader), "short");
    EXPECT_TRUE(
        std::all_of(m.Surfaces[0].Shader + 5, m.Surfaces[0].Shader + 64, [](char c) { return c == 0; }));
    for (int bad : {-1, 2, 100})
        m.SetSurfaceShader(bad, "x"); // nothing happens

    m.LOD[0] = {9, 7};
    m.Clear();
    ExpectEmpty(m);
    EXPECT_EQ(ArrayToName(m.Header.Name), "models/test/skeleton.mdm"); // the rest of the header stays
    EXPECT_EQ(m.LOD[0].LODVertexCount, 7u);
    EXPECT_FALSE(m.HasLOD());
}

TEST(MDM, AFailedSaveKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = dir.File("keep.mdm");
    WriteBytes(path, {1, 2, 3});
    TMDM m = skeltest::MakeMesh();
    m.Surfaces[0].NumVerts = 6; // contradicts its five vertices
    EXPECT_FALSE(m.SaveToFile(path));
    EXPECT_TRUE(m.SaveToMemory().empty());
    EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()),
        1); // no temporary left
    EXPECT_THROW(m.SaveToFile(dir.File("no/such/folder/x.mdm")), EFileError);
}

// The committed files of tests/fixtures/mdm are what the generator makes. Run with
// TARVEL_WRITE_SKELETAL_FIXTURES=1 to write them again after a deliberate change of the generator.
TEST(MDM, CommittedFixturesMatchTheGenerator) {
    const bool write = std::getenv("TARVEL_WRITE_SKELETAL_FIXTURES") != nullptr;
    for (const auto& [name, bytes] : skeltest::FixtureFiles()) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.empty());
        if (write) WriteBytes(Fixture("mdm/" + name), bytes);
        EXPECT_EQ(ReadBytes(Fixture("mdm/" + name)), bytes);
    }
}

TEST(MDM, ConvertedMD3Fixture) {
    TMDM m;
    TAnswers answers;
    ASSERT_TRUE(m.LoadFromFile(Fixture("mdm/v_mp34.mdm"), answers.Callback()));
    EXPECT_TRUE(answers.Asked.empty());
    ASSERT_EQ(m.Surfaces.size(), 2u);
    EXPECT_EQ(ArrayToName(m.Surfaces[0].Name), "mp34_stock");
    EXPECT_EQ(m.Surfaces[0].NumVerts, 132u);
    EXPECT_EQ(m.Surfaces[1].NumVerts, 1008u);
    EXPECT_EQ(m.Surfaces[1].NumTriangles, 985u);
    ASSERT_EQ(m.Tags.size(), 3u);
    EXPECT_EQ(ArrayToName(m.Tags[0].Name), "tag_flash");
    EXPECT_EQ(m.LOD[1].VertexCount, 1008u);
    EXPECT_FALSE(m.HasLOD());
}

// Real player meshes (not redistributable): read, known facts, and written back byte for byte.
TEST(MDM, RealPlayerMeshes) {
    const std::string dir = ExtraFixturesDir();
    if (dir.empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES not set";
    const struct {
        const char* File;
        std::uint32_t Vertices, Triangles;
    } cases[] = {{"mdm/ef_temperate_axis_soldier/body.mdm", 835, 1138},
                 {"mdm/ef_temperate_allied_soldier/body.mdm", 818, 1153},
                 {"mdm/jaymod_undressed/undressed.mdm", 870, 1216}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = dir + "/" + c.File;
        TAnswers answers;
        TMDM m;
        ASSERT_TRUE(m.LoadFromFile(path, answers.Callback()));
        EXPECT_TRUE(answers.Asked.empty());
        EXPECT_EQ(m.Header.Version, 3);
        EXPECT_EQ(m.Surfaces.size(), 4u);
        EXPECT_EQ(m.Tags.size(), 17u);
        std::uint32_t verts = 0, tris = 0;
        for (const TMDMSurface& s : m.Surfaces) {
            verts += s.NumVerts;
            tris += s.NumTriangles;
            EXPECT_EQ(s.Ident, 9);
        }
        EXPECT_EQ(verts, c.Vertices);
        EXPECT_EQ(tris, c.Triangles);
        EXPECT_TRUE(m.HasLOD());
        EXPECT_EQ(m.SaveToMemory(), ReadBytes(path));
    }
}

} // namespace

namespace {

// Damaged files: words of a good file replaced by edge values. Every one is read or refused, and what is read
// can be posed and written without touching memory outside the model (the sanitizer build watches).
TEST(MDM, DamagedFilesAreReadOrRefusedSafely) {
    TMDX skeleton;
    ASSERT_TRUE(skeleton.LoadFromFile(Fixture("mdm/skeleton.mdx")));
    const std::uint32_t values[] = {0,      1,      3,          5,          0x7F,       0xFF,
                                    0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
    std::uint32_t seed = 7;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const char* name : {"mdm/skeleton.mdm", "mdm/v_mp34.mdm"}) {
        const auto good = ReadBytes(Fixture(name));
        int loaded = 0;
        for (int k = 0; k < 400; ++k) {
            auto bytes = good;
            const int words = 1 + static_cast<int>(next() % 3);
            for (int w = 0; w < words; ++w) {
                // Mostly the header and the first blocks, where the counts and offsets are.
                const std::size_t span =
                    (k % 2 == 0) ? std::min<std::size_t>(bytes.size(), 600) : bytes.size();
                const std::size_t at = (next() % (span / 4)) * 4;
                const std::uint32_t v = values[next() % std::size(values)];
                std::memcpy(bytes.data() + at, &v, 4);
            }
            TMDM m;
            if (!m.LoadFromMemory(bytes)) {
                EXPECT_TRUE(IsLoadReason(m.LoadError())) << name << " mutation " << k;
                continue;
            }
            ++loaded;
            TPose posed;
            for (std::size_t s = 0; s < m.Surfaces.size(); ++s)
                PoseFrame(m, skeleton, 1, static_cast<int>(s), posed);
            TMDM again;
            const auto written = m.SaveToMemory();
            ASSERT_TRUE(again.LoadFromMemory(written)) << name << " mutation " << k;
            TMDM tags = skeltest::MakeMesh();
            tags.LoadTagsFromMemory(bytes);
        }
        EXPECT_GT(loaded, 0) << name;
    }
}

} // namespace

TEST(MDM, KeptCountsStartFromTheStoredCountsAndWeightsScale) {
    TMDM mesh = skeltest::MakeMesh();
    ASSERT_FALSE(mesh.Surfaces.empty());
    TMDMSurface& s = mesh.Surfaces[0];
    const std::uint32_t verts = s.NumVerts;
    ASSERT_GT(verts, 2u);
    // No LOD data: the table is left alone.
    mesh.LOD[0] = {7, 3};
    mesh.KeptCountsFromSurfaces();
    EXPECT_EQ(mesh.LOD[0].LODVertexCount, 3u);

    s.CollapseMap.assign(verts, 0);
    s.CollapseMap[1] = 1;
    ASSERT_TRUE(mesh.HasLOD());
    struct TCase {
        std::int32_t Stored;
        std::uint32_t Kept;
    };
    for (const TCase& c : {TCase{2, 2}, TCase{0, 0}, TCase{static_cast<std::int32_t>(verts), verts},
                           TCase{-5, verts}, TCase{static_cast<std::int32_t>(verts) + 1, verts}}) {
        s.MinLOD = c.Stored;
        mesh.KeptCountsFromSurfaces();
        EXPECT_EQ(mesh.LOD[0].VertexCount, verts) << c.Stored;
        EXPECT_EQ(mesh.LOD[0].LODVertexCount, c.Kept) << c.Stored;
    }

    std::vector<float> before;
    for (const TMDMVertex& v : s.Vertices)
        for (const TMDMWeight& w : v.Weights)
            before.push_back(w.Weight);
    mesh.ScaleWeights(2.5f);
    std::size_t i = 0;
    for (const TMDMVertex& v : s.Vertices)
        for (const TMDMWeight& w : v.Weights)
            EXPECT_EQ(w.Weight, before[i++] * 2.5f);
}
