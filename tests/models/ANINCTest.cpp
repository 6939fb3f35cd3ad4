#include <gtest/gtest.h>

#include "io/FileIO.h"
#include "models/uMDX.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;

namespace {

struct TLineCase {
    const char* Name;
    const char* Text;
    int Entries; // how many entries the text gives
};

TEST(ANINC, WhichLinesBecomeEntries) {
    const TLineCase cases[] = {
        {"eight tokens", "walk 10 20 0 15 0 0 0", 1},
        {"trailing comment", "walk 10 20 0 15 0 0 0 // legs only", 1},
        {"comment without blank before it", "walk 10 20 0 15 0 0 0// x", 1},
        {"ninth token", "walk 10 20 0 15 0 0 0 9", 0},
        {"seven tokens", "walk 10 20 0 15 0 0", 0},
        {"comment only", "// walk 10 20 0 15 0 0 0", 0},
        {"indented comment", "\t\t// <animation name>\t<first frame> <length> <looping>", 0},
        {"empty and blank lines", "\n   \n\t\n", 0},
        {"tabs and runs of blanks", "\t\twalk\t\t\t10  20\t 0 \t15    0\t0\t0   ", 1},
        {"ninth token after the comment is cut", "walk 10 20 0 15 0 0 0 //9", 1},
        {"CR LF, CR and LF line ends", "a 1 2 3 4 5 6 7\r\nb 1 2 3 4 5 6 7\rc 1 2 3 4 5 6 7\nd 1 2 3 4 5 6 7",
         4},
        {"signs", "walk +10 -20 0 15 0 0 0", 1},
    };
    for (const TLineCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TANINC a;
        a.Frames.resize(3); // emptied first
        a.LoadFromText(c.Text);
        EXPECT_EQ(a.Frames.size(), static_cast<std::size_t>(c.Entries));
    }
}

TEST(ANINC, ColumnsInOrder) {
    TANINC a;
    a.LoadFromText("\t\tdeath_gut\t\t\t130\t41\t2\t20\t3\t-4\t1 // note\r\nrevive 320 47 0 15 0 0 0\r\n");
    ASSERT_EQ(a.Frames.size(), 2u);
    const TANINCFrame& f = a.Frames[0];
    EXPECT_EQ(f.Name, "death_gut");
    EXPECT_EQ(f.FirstFrame, 130);
    EXPECT_EQ(f.NumFrames, 41);
    EXPECT_EQ(f.LoopFrames, 2);
    EXPECT_EQ(f.FPS, 20);
    EXPECT_EQ(f.MoveSpeed, 3);
    EXPECT_EQ(f.Transition, -4);
    EXPECT_EQ(f.Reversed, 1);
    EXPECT_EQ(a.Frames[1].Name, "revive");
}

TEST(ANINC, ANonIntegerColumnRaisesAndKeepsTheEntriesBefore) {
    for (const char* bad : {"1.5", "abc", "12x", "+", "-", "+-3", "99999999999"}) {
        SCOPED_TRACE(bad);
        TANINC a;
        const std::string text =
            std::string("first 0 1 0 20 0 0 0\nsecond 0 ") + bad + " 0 20 0 0 0\nthird 0 1 0 20 0 0 0\n";
        try {
            a.LoadFromText(text);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
        }
        ASSERT_EQ(a.Frames.size(), 1u);
        EXPECT_EQ(a.Frames[0].Name, "first");
    }
    // A bad token on a line that is passed over raises nothing.
    TANINC a;
    EXPECT_NO_THROW(a.LoadFromText("x y z\nwalk a b c d e f g h\n"));
    EXPECT_TRUE(a.Frames.empty());
}

TEST(ANINC, Files) {
    TempDir dir;
    TANINC a;
    a.Frames.resize(1);
    EXPECT_FALSE(a.LoadFromFile(dir.File("missing.aninc")));
    EXPECT_TRUE(a.Frames.empty());
    WriteBytes(dir.File("empty.aninc"), {});
    EXPECT_TRUE(a.LoadFromFile(dir.File("empty.aninc")));
    EXPECT_TRUE(a.Frames.empty());

    ASSERT_TRUE(a.LoadFromFile(Fixture("mdm/skeleton.aninc")));
    ASSERT_EQ(a.Frames.size(), 2u);
    EXPECT_EQ(a.Frames[1].Name, "bend");
    EXPECT_EQ(a.Frames[1].FirstFrame, 1);
    EXPECT_EQ(a.Frames[1].NumFrames, 2);
    EXPECT_EQ(a.Frames[1].FPS, 10);

    // The list beside BODY.MDX is asked for as BODY.aninc; the disk holds body.aninc.
    const std::string text = "walk 0 10 0 20 0 0 0\n";
    WriteBytes(dir.File("body.aninc"), {text.begin(), text.end()});
    ASSERT_TRUE(a.LoadFromFile(ChangeFileExt(dir.File("BODY.MDX"), ".aninc")));
    ASSERT_EQ(a.Frames.size(), 1u);
    EXPECT_EQ(a.Frames[0].Name, "walk");
    EXPECT_EQ(a.Frames[0].FPS, 20);
}

TEST(ANINC, ALongListIsReadWhole) {
    // Well beyond the first bytes that a reader of binary models looks at before it reads a file whole.
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "anim_" + std::to_string(i) + " " + std::to_string(i * 3) + " 3 0 20 0 0 0\n";
    ASSERT_GT(text.size(), 8192u);
    TempDir dir;
    const std::string file = dir.File("long.aninc");
    WriteBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    TANINC a;
    ASSERT_TRUE(a.LoadFromFile(file));
    ASSERT_EQ(a.Frames.size(), 400u);
    EXPECT_EQ(a.Frames[399].Name, "anim_399");
}

TEST(ANINC, RealLists) {
    const std::string dir = ExtraFixturesDir();
    if (dir.empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES not set";
    TANINC a;
    ASSERT_TRUE(a.LoadFromFile(dir + "/mdm/human_anims/body.aninc"));
    EXPECT_EQ(a.Frames.size(), 210u);
    EXPECT_EQ(a.Frames[0].Name, "death_machinegun_1");
    EXPECT_EQ(a.Frames[0].NumFrames, 32);
    ASSERT_TRUE(a.LoadFromFile(dir + "/mdm/human_anims/swim.aninc"));
    ASSERT_EQ(a.Frames.size(), 2u);
    EXPECT_EQ(a.Frames[1].Name, "e_swim_1h");
    EXPECT_EQ(a.Frames[1].FirstFrame, 31);
    EXPECT_EQ(a.Frames[1].NumFrames, 33);
}

} // namespace
