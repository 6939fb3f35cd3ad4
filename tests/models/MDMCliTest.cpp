// tarvel-cli on skeletal models: info (text and JSON) for MDM, MDX and .aninc, resave, and pose.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/SkeletalTestModels.h"
#include "models/uPose.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;

namespace {

std::string Cli() {
    return TARVEL_CLI_PATH;
}
std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// The number text of tarvel-cli: "%.6g".
std::string Vec(const TVector& v) {
    char buf[100];
    std::snprintf(buf, sizeof buf, "(%.6g, %.6g, %.6g)", static_cast<double>(v.X), static_cast<double>(v.Y),
                  static_cast<double>(v.Z));
    return buf;
}

void ExpectContains(const std::string& text, std::initializer_list<const char*> needles) {
    for (const char* n : needles)
        EXPECT_NE(text.find(n), std::string::npos) << n << "\nin:\n" << text;
}

TEST(MDMCli, InfoOfEverySkeletalFixture) {
    std::string out;
    ASSERT_EQ(RunCommand(Cli() + " info " + Quoted(Fixture("mdm/skeleton.mdm")), &out), 0);
    ExpectContains(out,
                   {"MDM model", "surfaces:    2", "tags:        2",
                    "surface 0 \"body\": 5 vertices, 7 weights, 2 triangles", "shader \"textures/test/body\"",
                    "bone references (4): 0 1 2 3", "tag 1 \"tag_arm\": bone 3, offset (0, 0, 2)"});
    ASSERT_EQ(RunCommand(Cli() + " info --json " + Quoted(Fixture("mdm/v_mp34.mdm")), &out), 0);
    ExpectContains(out, {"\"format\":\"mdm\"", "\"numSurfaces\":2", "\"name\":\"mp34_parts\"",
                         "\"numVerts\":1008", "\"shader\":\"models/weapons2/mp34/mp34.tga\"",
                         "\"name\":\"tag_flash\"", "\"boneRefs\":[0,1,2]", "\"hasLod\":false"});

    ASSERT_EQ(RunCommand(Cli() + " info " + Quoted(Fixture("mdm/skeleton.mdx")), &out), 0);
    ExpectContains(out, {"MDX animation", "frames:       3", "bones:        4",
                         "bone 3 \"arm\": parent 1, distance 6",
                         "frame 1: min (-20, -20, -20) max (20, 20, 20) origin (1, 0, 0)"});
    ASSERT_EQ(RunCommand(Cli() + " info --json " + Quoted(Fixture("mdm/v_mp34.mdx")), &out), 0);
    ExpectContains(out,
                   {"\"format\":\"mdx\"", "\"numFrames\":3", "\"numBones\":3",
                    "{\"name\":\"hinge\",\"parent\":0,\"distance\":8", "\"boundsMin\":[", "\"radius\":"});

    ASSERT_EQ(RunCommand(Cli() + " info " + Quoted(Fixture("mdm/skeleton.aninc")), &out), 0);
    ExpectContains(out, {"entries:     2", "entry 1 \"bend\": first frame 1, frames 2, looping 2, fps 10"});
    ASSERT_EQ(RunCommand(Cli() + " info --json " + Quoted(Fixture("mdm/v_mp34.aninc")), &out), 0);
    ExpectContains(out, {"\"format\":\"aninc\"", "{\"name\":\"fold\",\"firstFrame\":0,\"numFrames\":3"});
}

TEST(MDMCli, ResaveGivesTheSameBytes) {
    TempDir dir;
    for (const char* name : {"skeleton.mdm", "skeleton.mdx", "v_mp34.mdm", "v_mp34.mdx"}) {
        SCOPED_TRACE(name);
        const std::string out = dir.File(name);
        ASSERT_EQ(
            RunCommand(Cli() + " resave " + Quoted(Fixture(std::string("mdm/") + name)) + " " + Quoted(out)),
            0);
        EXPECT_EQ(ReadBytes(out), ReadBytes(Fixture(std::string("mdm/") + name)));
    }
    // A list cannot be written.
    EXPECT_EQ(RunCommand(Cli() + " resave " + Quoted(Fixture("mdm/skeleton.aninc")) + " " +
                         Quoted(dir.File("x")) + " 2>/dev/null"),
              1);
}

TEST(MDMCli, PosePrintsBonesBoundsAndTags) {
    TMDM m;
    TMDX a;
    ASSERT_TRUE(m.LoadFromFile(Fixture("mdm/skeleton.mdm")));
    ASSERT_TRUE(a.LoadFromFile(Fixture("mdm/skeleton.mdx")));
    TPose posed;
    PoseFrame(m, a, 1, 0, posed);
    const std::string spine = Vec(posed.BonePositions[1]);

    std::string out;
    ASSERT_EQ(RunCommand(Cli() + " pose " + Quoted(Fixture("mdm/skeleton.mdm")) + " " +
                             Quoted(Fixture("mdm/skeleton.mdx")) + " 1",
                         &out),
              0);
    ExpectContains(out, {"Pose of frame 1 of 3", "bone 0 \"root\": (0, 0, 0)",
                         "surface 1 \"empty\": no vertices", "tag 0 \"tag_head\": origin ("});
    EXPECT_NE(out.find("bone 1 \"spine\": " + spine), std::string::npos) << out;

    ASSERT_EQ(RunCommand(Cli() + " pose --json " + Quoted(Fixture("mdm/v_mp34.mdm")) + " " +
                             Quoted(Fixture("mdm/v_mp34.mdx")) + " 0",
                         &out),
              0);
    // Frame 0 gives back the MD3's geometry: the bounds of its largest surface.
    ExpectContains(out, {"\"frame\":0", "\"numFrames\":3",
                         "{\"name\":\"root\",\"parent\":-1,\"position\":[0,0,0]}",
                         "\"name\":\"mp34_parts\",\"numVerts\":1008,\"boundsMin\":[-13.17",
                         "\"boundsMax\":[45.4375,", "{\"name\":\"tag_flash\",\"origin\":[45.82"});
}

TEST(MDMCli, ErrorsAndWarnings) {
    TempDir dir;
    const std::string mdm = Quoted(Fixture("mdm/skeleton.mdm"));
    const std::string mdx = Quoted(Fixture("mdm/skeleton.mdx"));
    std::string out;
    EXPECT_EQ(RunCommand(Cli() + " pose " + mdm + " " + mdx + " 3 2>&1", &out), 1);
    ExpectContains(out, {"frame 3 is not below the frame count 3"});
    EXPECT_EQ(RunCommand(Cli() + " pose " + mdm + " " + mdx + " -1 2>/dev/null"), 2);
    EXPECT_EQ(RunCommand(Cli() + " pose " + mdm + " " + mdx + " 2>/dev/null"), 2);
    EXPECT_EQ(RunCommand(Cli() + " pose " + mdx + " " + mdm + " 0 2>/dev/null"), 1);

    // A cut file is refused.
    auto bytes = ReadBytes(Fixture("mdm/skeleton.mdm"));
    bytes.resize(bytes.size() - 1);
    WriteBytes(dir.File("cut.mdm"), bytes);
    EXPECT_EQ(RunCommand(Cli() + " info " + Quoted(dir.File("cut.mdm")) + " 2>&1", &out), 1);
    ExpectContains(out, {"not a readable MDM model",
                         "cut.mdm: tag 1 \"tag_arm\": bone references: 3 records of 4 bytes"});

    // Beyond the game's limits: a warning, and the whole model is read.
    TMDM many = skeltest::MakeShaped(33, 0, 3, 1);
    WriteBytes(dir.File("many.mdm"), many.SaveToMemory());
    EXPECT_EQ(RunCommand(Cli() + " info " + Quoted(dir.File("many.mdm")) + " 2>&1", &out), 0);
    ExpectContains(out, {"warning: MAX_SURFACES limit exceeded: 33 > 32", "surfaces:    33"});

    // Weights on bones that the skeleton lacks are reported.
    TMDM foreign = skeltest::MakeMesh();
    foreign.Surfaces[0].Vertices[0].Weights[0].BoneIndex = 40;
    WriteBytes(dir.File("foreign.mdm"), foreign.SaveToMemory());
    EXPECT_EQ(RunCommand(Cli() + " pose " + Quoted(dir.File("foreign.mdm")) + " " + mdx + " 0 2>&1", &out),
              0);
    ExpectContains(out, {"warning: 1 weights name bones that the skeleton does not have"});

    // A bad integer in a list: the entries before it, then the error.
    const std::string list = dir.File("bad.aninc");
    const std::string text = "walk 0 10 0 20 0 0 0\nrun 0 x 0 20 0 0 0\n";
    WriteBytes(list, std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(RunCommand(Cli() + " info " + Quoted(list) + " 2>&1", &out), 1);
    ExpectContains(out, {"entry 0 \"walk\"", "'x' is not a valid integer value"});
}

} // namespace
