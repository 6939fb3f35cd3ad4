#include <gtest/gtest.h>

#include <cstring>

#include "io/FileIO.h"
#include "support/MD3TestModels.h"
#include "models/uMD3.h"
#include "support/TestSupport.h"

using namespace tarvel;

using md3test::MakeModel;
using namespace testsupport;

namespace {

std::string TagName(const TMD3& m, int frame, int tag) {
    return ArrayToName(m.Header.Tags[static_cast<std::size_t>(frame * m.Header.NumTags + tag)].Name);
}

TEST(MD3AddTag, AppendsToEveryFrameInOrder) {
    TMD3 m = MakeModel(3, 2, 1);
    for (int f = 0; f < 3; ++f) {
        NameToArray("A", m.Header.Tags[static_cast<std::size_t>(f * 2)].Name);
        NameToArray("B", m.Header.Tags[static_cast<std::size_t>(f * 2 + 1)].Name);
        m.Header.Tags[static_cast<std::size_t>(f * 2)].Origin.Z = static_cast<float>(f);
    }
    TMD3Tag t;
    NameToArray("new", t.Name);
    t.Origin = {7, 8, 9};
    m.AddTag(t);
    ASSERT_EQ(m.Header.NumTags, 3);
    ASSERT_EQ(m.Header.Tags.size(), 9u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(TagName(m, f, 0), "A");
        EXPECT_EQ(TagName(m, f, 1), "B");
        EXPECT_EQ(TagName(m, f, 2), "new");
        EXPECT_EQ(m.Header.Tags[static_cast<std::size_t>(f * 3)].Origin.Z, static_cast<float>(f));
        EXPECT_EQ(m.Header.Tags[static_cast<std::size_t>(f * 3 + 2)].Origin.X, 7.0f);
    }

    TMD3 none = MakeModel(2, 0, 1);
    none.AddTag(t);
    EXPECT_EQ(none.Header.NumTags, 1);
    ASSERT_EQ(none.Header.Tags.size(), 2u);
    EXPECT_EQ(TagName(none, 1, 0), "new");

    TMD3 empty = MakeModel(0, 0, 0);
    empty.AddTag(t);
    EXPECT_EQ(empty.Header.NumTags, 1);
    EXPECT_TRUE(empty.Header.Tags.empty());
}

class MD3AppendTest : public ::testing::Test {
  protected:
    TempDir Dir;
    std::string Save(TMD3 m, const std::string& name) {
        const std::string path = Dir.File(name);
        EXPECT_TRUE(m.SaveToFile(path));
        return path;
    }
    std::string SaveBytes(const std::vector<std::uint8_t>& b, const std::string& name) {
        const std::string path = Dir.File(name);
        WriteBytes(path, b);
        return path;
    }
};

TEST_F(MD3AppendTest, AddFrameTakesFrameZeroOnly) {
    TMD3 m = MakeModel(2, 1, 2, 3, 1, 0, 0.0f);
    const std::string other = Save(MakeModel(4, 1, 2, 3, 1, 55, 9.0f), "other.md3");
    std::string msg = "stale";
    ASSERT_TRUE(m.AddFrameFromFile(other, msg));
    EXPECT_EQ(msg, "");
    ASSERT_EQ(m.Header.NumFrames, 3);
    EXPECT_EQ(ArrayToName(m.Header.Frames[2].Name), "Korb merged");
    const char expected[16] = "Korb merged";
    EXPECT_EQ(0, std::memcmp(m.Header.Frames[2].Name, expected, 16));
    EXPECT_EQ(m.Header.Frames[2].BoundsMin.X, 0.0f); // the other file's frame 0
    EXPECT_EQ(m.Header.Tags[2].Origin.Z, 9.0f);
    for (const TSurface& s : m.Header.Surfaces) {
        EXPECT_EQ(s.NumFrames, 3);
        ASSERT_EQ(s.Vertices.size(), 9u);
        EXPECT_EQ(s.Vertices[6].Z, 55);
        EXPECT_EQ(s.Vertices[6].X, 0); // frame 0, vertex 0 of the other file
        EXPECT_EQ(s.Vertices[3].Z, 0); // own frame 1 unchanged
    }
}

TEST_F(MD3AppendTest, AddFramesAppendsAll) {
    TMD3 m = MakeModel(5, 1, 1, 3, 1, 0, 0.0f);
    const TMD3 before = m;
    const std::string other = Save(MakeModel(3, 1, 1, 3, 1, 77, 4.0f), "three.md3");
    std::string msg;
    ASSERT_TRUE(m.AddFramesFromFile(other, msg));
    ASSERT_EQ(m.Header.NumFrames, 8);
    ASSERT_EQ(m.Header.Tags.size(), 8u);
    for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(0, std::memcmp(&m.Header.Frames[static_cast<std::size_t>(f)],
                                 &before.Header.Frames[static_cast<std::size_t>(f)], 56));
        EXPECT_EQ(m.Header.Tags[static_cast<std::size_t>(f)].Origin.Z, 0.0f);
    }
    for (int k = 0; k < 3; ++k) {
        const TMD3Frame& fr = m.Header.Frames[static_cast<std::size_t>(5 + k)];
        EXPECT_EQ(fr.BoundsMin.X, static_cast<float>(k));
        EXPECT_EQ(ArrayToName(fr.Name), "Korb merged");
        EXPECT_EQ(m.Header.Tags[static_cast<std::size_t>(5 + k)].Origin.X, static_cast<float>(k));
        const TMD3Vertex& v = m.Header.Surfaces[0].Vertices[static_cast<std::size_t>((5 + k) * 3 + 1)];
        EXPECT_EQ(v.X, 100 * k + 1);
        EXPECT_EQ(v.Z, 77);
    }
    EXPECT_EQ(m.Header.Surfaces[0].NumFrames, 8);
    // The result is a consistent model.
    TMD3 again;
    ASSERT_TRUE(again.LoadFromMemory(m.SaveToMemory()));
    EXPECT_EQ(again.Header.NumFrames, 8);
}

TEST_F(MD3AppendTest, FailuresLeaveModelAndGiveMessages) {
    const TMD3 base = MakeModel(2, 2, 2, 4, 2);
    auto renamedTag = MakeModel(1, 2, 2, 4, 2);
    NameToArray("tag_other", renamedTag.Header.Tags[0].Name);
    auto fewerVerts = MakeModel(1, 2, 2, 3, 2);
    auto moreTris = MakeModel(1, 2, 2, 4, 3);
    auto moreShaders = MakeModel(1, 2, 2, 4, 2);
    moreShaders.Header.Surfaces[1].NumShaders = 2;
    moreShaders.Header.Surfaces[1].Shaders.resize(2);

    const auto good = MakeModel(2, 2, 2, 4, 2).SaveToMemory();
    auto header = [&](std::size_t at, std::int32_t v) {
        auto b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    std::vector<std::uint8_t> wrongIdent = good;
    std::memcpy(wrongIdent.data(), "RIFF", 4);
    std::int32_t ofsSurfaces;
    std::memcpy(&ofsSurfaces, good.data() + 100, 4);
    const auto surfHeaderPastEnd = std::vector<std::uint8_t>(good.begin(), good.begin() + ofsSurfaces + 50);
    const auto vertsCut = std::vector<std::uint8_t>(good.begin(), good.end() - 8);

    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"short.md3", std::vector<std::uint8_t>(good.begin(), good.begin() + 100),
         "Could not read header: short.md3"},
        {"ident.md3", wrongIdent, "No MD3 format: ident.md3"},
        {"noframes.md3", header(76, 0), "No frame-data: noframes.md3"},
        {"tags.md3", MakeModel(1, 1, 2, 4, 2).SaveToMemory(), "Number of tags not equal: tags.md3"},
        {"framescut.md3", header(92, static_cast<std::int32_t>(good.size()) - 20),
         "Error reading frame-data: framescut.md3"},
        {"tagscut.md3", header(96, static_cast<std::int32_t>(good.size()) - 100),
         "Error reading tag-data: tagscut.md3"},
        {"tagname.md3", renamedTag.SaveToMemory(),
         "Tag \"tag_other\" found, expected \"tag_0\" in: tagname.md3"},
        {"surfaces.md3", MakeModel(1, 2, 3, 4, 2).SaveToMemory(),
         "Number of surfaces not equal: surfaces.md3"},
        {"surfhdr.md3", surfHeaderPastEnd, "Error reading surface[0]-header: surfhdr.md3"},
        {"shaders.md3", moreShaders.SaveToMemory(),
         "Number of shaders not equal for surface[\"surf1\"]: shaders.md3"},
        {"tris.md3", moreTris.SaveToMemory(),
         "Number of triangles not equal for surface[\"surf0\"]: tris.md3"},
        {"verts.md3", fewerVerts.SaveToMemory(),
         "Number of vertexes not equal for surface[\"surf0\"]: verts.md3"},
        {"vcut.md3", vertsCut, "Error reading vertex-data for surface[\"surf1\"]: vcut.md3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = SaveBytes(c.bytes, c.name);
        for (bool all : {false, true}) {
            TMD3 m = base;
            std::string msg;
            const bool ok = all ? m.AddFramesFromFile(path, msg) : m.AddFrameFromFile(path, msg);
            EXPECT_FALSE(ok);
            EXPECT_EQ(msg, c.message);
            EXPECT_EQ(m.Header.NumFrames, 2);
            EXPECT_EQ(m.SaveToMemory(), TMD3(base).SaveToMemory());
        }
    }
    TMD3 m = base;
    std::string msg;
    EXPECT_THROW(m.AddFrameFromFile(Dir.File("missing.md3"), msg), EFileError);
}

TEST_F(MD3AppendTest, TagNamesBeyondOwnFramesCompareWithLastFrame) {
    TMD3 m = MakeModel(1, 1, 1);
    TMD3 other = MakeModel(3, 1, 1);
    NameToArray("tag_x", other.Header.Tags[2].Name);
    std::string msg;
    EXPECT_FALSE(m.AddFramesFromFile(Save(other, "o.md3"), msg));
    EXPECT_EQ(msg, "Tag \"tag_x\" found, expected \"tag_0\" in: o.md3");
    EXPECT_TRUE(m.AddFramesFromFile(Save(MakeModel(3, 1, 1), "p.md3"), msg));
    EXPECT_EQ(m.Header.NumFrames, 4);
}

TEST(MD3DeleteFrame, MovesFramesTagsAndVertices) {
    TMD3 m = MakeModel(3, 2, 1, 3, 1);
    m.DeleteFrame(0);
    ASSERT_EQ(m.Header.NumFrames, 2);
    EXPECT_EQ(ArrayToName(m.Header.Frames[0].Name), "frame1");
    EXPECT_EQ(ArrayToName(m.Header.Frames[1].Name), "frame2");
    ASSERT_EQ(m.Header.Tags.size(), 4u);
    EXPECT_EQ(m.Header.Tags[0].Origin.X, 1.0f);
    EXPECT_EQ(m.Header.Tags[1].Origin.Y, 1.0f);
    EXPECT_EQ(m.Header.Tags[3].Origin.X, 2.0f);
    const TSurface& s = m.Header.Surfaces[0];
    EXPECT_EQ(s.NumFrames, 2);
    EXPECT_EQ(s.Vertices.size(), 9u); // keeps its length
    EXPECT_EQ(s.Vertices[0].X, 100);
    EXPECT_EQ(s.Vertices[5].X, 202);
    // The leftover entries are not written.
    TMD3 r;
    ASSERT_TRUE(r.LoadFromMemory(m.SaveToMemory()));
    EXPECT_EQ(r.Header.Surfaces[0].Vertices.size(), 6u);

    TMD3 mid = MakeModel(3, 1, 1);
    mid.DeleteFrame(2);
    EXPECT_EQ(mid.Header.NumFrames, 2);
    EXPECT_EQ(ArrayToName(mid.Header.Frames[1].Name), "frame1");
}

TEST(MD3DeleteFrame, NoOps) {
    for (int idx : {0, 1, 5, -1}) {
        TMD3 one = MakeModel(1, 1, 1);
        const auto before = one.SaveToMemory();
        one.DeleteFrame(idx);
        EXPECT_EQ(one.SaveToMemory(), before);
    }
    TMD3 m = MakeModel(3, 1, 1);
    const auto before = m.SaveToMemory();
    m.DeleteFrame(3);
    EXPECT_EQ(m.SaveToMemory(), before);
}

} // namespace

TEST(MD3Scale, FramesTagsAndVertices) {
    // Vertex X of frame 1 is 100 + v (v = 0..2): 100, 101, 102; Y is the surface index.
    struct TCase {
        float Factor;
        std::int16_t X0, X1, X2; // frame 1's vertices after scaling
        bool Clamped;
    };
    const TCase cases[] = {
        {2.0f, 200, 202, 204, false},
        {0.5f, 50, 50, 51, false}, // 50.5 goes to the even 50, 51 stays 51
        {-1.0f, -100, -101, -102, false},
        {400.0f, 32767, 32767, 32767, true},
        {-400.0f, -32768, -32768, -32768, true},
    };
    for (const TCase& c : cases) {
        TMD3 m = MakeModel(2, 1, 2, 3, 1, 0, 4.0f);
        m.Header.Frames[1].Radius = 10.0f;
        EXPECT_EQ(m.Scale(c.Factor), c.Clamped) << c.Factor;
        const THeader& h = m.Header;
        const TSurface& s = h.Surfaces[1];
        EXPECT_EQ(s.Vertices[3].X, c.X0) << c.Factor;
        EXPECT_EQ(s.Vertices[4].X, c.X1) << c.Factor;
        EXPECT_EQ(s.Vertices[5].X, c.X2) << c.Factor;
        EXPECT_EQ(h.Frames[1].BoundsMin.X, 1.0f * c.Factor);
        EXPECT_EQ(h.Frames[1].Radius, 10.0f * c.Factor);
        // Tag of frame 1: origin (1, 0, 4); its axis rows scale with it.
        EXPECT_EQ(h.Tags[1].Origin.X, 1.0f * c.Factor);
        EXPECT_EQ(h.Tags[1].Origin.Z, 4.0f * c.Factor);
        const TVector row = h.Tags[1].Axis.Rows[0];
        const TVector unscaled = MakeModel(2, 1, 2, 3, 1, 0, 4.0f).Header.Tags[1].Axis.Rows[0];
        EXPECT_EQ(row.X, unscaled.X * c.Factor);
    }
}
