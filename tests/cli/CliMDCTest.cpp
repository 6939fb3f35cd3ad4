// tarvel-cli on MDC files: info, resave into either format chosen by OUT's extension (from an MD3 too), gltf,
// and refused files named with their reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "models/uMD3.h"
#include "models/uMDC.h"
#include "support/GltfValidator.h"
#include "support/MD3TestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace {

std::string Cli() {
    return TARVEL_CLI_PATH;
}

std::vector<std::string> MDCFiles() {
    auto files = FilesWithExt(Fixture("mdc"), ".mdc");
    for (const auto& f : FilesWithExt(ExtraFixturesDir(), ".mdc"))
        files.push_back(f);
    return files;
}

TEST(CliMDC, InfoAndResaveEveryMDCFixture) {
    const auto files = MDCFiles();
    ASSERT_FALSE(files.empty());
    TempDir dir;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        std::string out;
        EXPECT_EQ(RunCommand(Cli() + " info " + ShellQuoted(f), &out), 0);
        EXPECT_NE(out.find("MDC model\n"), std::string::npos) << out;
        EXPECT_NE(out.find("  frames:      1 (1 base, 0 compressed)\n"), std::string::npos) << out;
        EXPECT_EQ(RunCommand(Cli() + " info --json " + ShellQuoted(f), &out), 0);
        EXPECT_EQ(out.rfind("{\"format\":\"mdc\",", 0), 0u) << out;
        EXPECT_NE(out.find("\"numBaseFrames\":1,\"numCompFrames\":0,"), std::string::npos) << out;

        TMDC mdc;
        ASSERT_TRUE(mdc.LoadFromFile(f)) << mdc.LoadError();
        // .mdc: the same model again; .md3: the model decompressed.
        ASSERT_EQ(RunCommand(Cli() + " resave " + ShellQuoted(f) + " " + ShellQuoted(dir.File("copy.mdc"))),
                  0);
        TMDC copy;
        ASSERT_TRUE(copy.LoadFromFile(dir.File("copy.mdc"))) << copy.LoadError();
        EXPECT_EQ(copy.Model.SaveToMemory(), mdc.Model.SaveToMemory());
        ASSERT_EQ(RunCommand(Cli() + " resave " + ShellQuoted(f) + " " + ShellQuoted(dir.File("copy.MD3"))),
                  0);
        EXPECT_EQ(ReadBytes(dir.File("copy.MD3")), mdc.Model.SaveToMemory());
    }
}

// An MD3 of several frames compressed by resave and decompressed again: every position within half an offset
// step (0.025 units) plus the MD3's rounding.
TEST(CliMDC, ResaveCompressesAnMD3AndBack) {
    TempDir dir;
    TMD3 original = md3test::MakeModel(4, 1, 2, 3, 1);
    ASSERT_TRUE(original.SaveToFile(dir.File("in.md3")));
    ASSERT_EQ(RunCommand(Cli() + " resave " + ShellQuoted(dir.File("in.md3")) + " " +
                         ShellQuoted(dir.File("mid.mdc"))),
              0);
    std::string out;
    ASSERT_EQ(RunCommand(Cli() + " info " + ShellQuoted(dir.File("mid.mdc")), &out), 0);
    EXPECT_NE(out.find("  frames:      4 (1 base, 3 compressed)\n"), std::string::npos) << out;
    ASSERT_EQ(RunCommand(Cli() + " resave " + ShellQuoted(dir.File("mid.mdc")) + " " +
                         ShellQuoted(dir.File("out.md3"))),
              0);
    TMD3 back;
    ASSERT_TRUE(back.LoadFromFile(dir.File("out.md3"))) << back.LoadError();
    ASSERT_EQ(back.Header.NumFrames, 4);
    ASSERT_EQ(back.Header.NumSurfaces, 2);
    for (std::size_t s = 0; s < 2; ++s) {
        const auto& a = original.Header.Surfaces[s].Vertices;
        const auto& b = back.Header.Surfaces[s].Vertices;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t v = 0; v < a.size(); ++v) {
            EXPECT_LE(std::abs(a[v].X - b[v].X), 2) << v;
            EXPECT_LE(std::abs(a[v].Y - b[v].Y), 2) << v;
            EXPECT_LE(std::abs(a[v].Z - b[v].Z), 2) << v;
        }
    }
    EXPECT_EQ(ArrayToName(back.Header.Tags[3].Name), "tag_0");
}

TEST(CliMDC, GltfExportsAnMDC) {
    TempDir dir;
    const std::string glb = dir.File("skull.glb");
    std::string text;
    ASSERT_EQ(RunCommand(Cli() + " gltf " + ShellQuoted(Fixture("mdc/skull.mdc")) + " " + ShellQuoted(glb) +
                             " 2>&1",
                         &text),
              0)
        << text;
    EXPECT_NE(text.find("Exported to glTF: " + glb + " (1 frame, 0 animations, 0 textures)"),
              std::string::npos)
        << text;
    const TGltfValidation v = ValidateGltf(glb);
    EXPECT_TRUE(v.Valid) << v.Output;
}

// A refused MDC: the reader's reason after the file name, for every command that reads it; nothing written.
TEST(CliMDC, RefusedFilesNameTheirReason) {
    TempDir dir;
    std::vector<std::uint8_t> bytes = ReadBytes(Fixture("mdc/foot.mdc"));
    const std::int32_t version = 1;
    std::memcpy(bytes.data() + 4, &version, sizeof version);
    const std::string bad = dir.File("old.mdc");
    WriteBytes(bad, bytes);
    const std::string reason = "tarvel-cli: not a readable MDC model: " + bad +
                               ": header: version 1 is not supported (expected 2)\n";
    for (const std::string& command : {" info " + ShellQuoted(bad), " info --json " + ShellQuoted(bad),
                                       " resave " + ShellQuoted(bad) + " " + ShellQuoted(dir.File("o.md3")),
                                       " gltf " + ShellQuoted(bad) + " " + ShellQuoted(dir.File("o.glb"))}) {
        SCOPED_TRACE(command);
        std::string out;
        EXPECT_EQ(RunCommand(Cli() + command + " 2>&1", &out), 1);
        EXPECT_EQ(out, reason);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.md3")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("o.glb")));
    // An MD3 the format cannot hold (no frames) is not written as MDC.
    TMD3 empty = md3test::MakeModel(0, 0, 0);
    ASSERT_TRUE(empty.SaveToFile(dir.File("empty.md3")));
    std::string out;
    EXPECT_EQ(RunCommand(Cli() + " resave " + ShellQuoted(dir.File("empty.md3")) + " " +
                             ShellQuoted(dir.File("empty.mdc")) + " 2>&1",
                         &out),
              1);
    EXPECT_EQ(out, "tarvel-cli: could not write " + dir.File("empty.mdc") +
                       ": an MDC file needs at least one frame\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("empty.mdc")));
}

} // namespace
