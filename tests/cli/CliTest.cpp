#include <gtest/gtest.h>

#include "models/uMD3.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;

namespace {

std::string Cli() {
    return TARVEL_CLI_PATH;
}

TEST(Cli, InfoAndResaveEveryMD3Fixture) {
    auto files = FilesWithExt(Fixture("md3"), ".md3");
    for (const auto& f : FilesWithExt(ExtraFixturesDir(), ".md3"))
        files.push_back(f);
    TempDir dir;
    for (const auto& f : files) {
        SCOPED_TRACE(f);
        std::string out;
        EXPECT_EQ(RunCommand(Cli() + " info '" + f + "'", &out), 0);
        EXPECT_NE(out.find("MD3 model"), std::string::npos);
        EXPECT_EQ(RunCommand(Cli() + " info --json '" + f + "'", &out), 0);
        EXPECT_EQ(out.front(), '{');
        const std::string copy = dir.File("copy.md3");
        ASSERT_EQ(RunCommand(Cli() + " resave '" + f + "' '" + copy + "'"), 0);
        TMD3 a, b;
        ASSERT_TRUE(a.LoadFromFile(f));
        ASSERT_TRUE(b.LoadFromFile(copy));
        EXPECT_EQ(a.SaveToMemory(), b.SaveToMemory());
    }
}

TEST(Cli, JsonContent) {
    std::string out;
    ASSERT_EQ(RunCommand(Cli() + " info --json '" + Fixture("md3/bfg.md3") + "'", &out), 0);
    for (const char* needle :
         {"\"format\":\"md3\"", "\"numFrames\":1", "\"numTags\":3", "\"numSurfaces\":2",
          "\"name\":\"tag_barrel\"", "\"firstPosition\":[", "\"lastNormal\":[", "\"axis\":[["})
        EXPECT_NE(out.find(needle), std::string::npos) << needle;
}

TEST(Cli, ErrorsAndUsage) {
    TempDir dir;
    const std::string bad = dir.File("bad.md3");
    std::vector<std::uint8_t> junk(200, 0);
    junk[0] = 'I', junk[1] = 'D', junk[2] = 'P', junk[3] = '3';
    junk[76] = 0xFF, junk[77] = 0xFF, junk[78] = 0xFF, junk[79] = 0x7F; // 2^31-1 frames in 200 bytes
    WriteBytes(bad, junk);
    std::string out;
    EXPECT_EQ(RunCommand(Cli() + " info '" + bad + "' 2>&1", &out), 1);
    EXPECT_NE(out.find(bad), std::string::npos);
    EXPECT_EQ(RunCommand(Cli() + " info '" + dir.File("missing.md3") + "' 2>/dev/null"), 1);
    EXPECT_EQ(RunCommand(Cli() + " resave '" + bad + "' '" + dir.File("o.md3") + "' 2>/dev/null"), 1);
    EXPECT_EQ(RunCommand(Cli() + " --help", &out), 0);
    EXPECT_NE(out.find("resave"), std::string::npos);
    EXPECT_EQ(RunCommand(Cli() + " bogus 2>/dev/null"), 2);
}

} // namespace
