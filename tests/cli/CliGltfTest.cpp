// tarvel-cli gltf: the three model forms, the animation list beside the animation, the game folder's
// textures, the text form, and refusals that write nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/GltfValidator.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace fs = std::filesystem;

namespace {

std::string Cli() {
    return TARVEL_CLI_PATH;
}

std::string Q(const std::string& path) {
    return "'" + path + "'";
}

} // namespace

TEST(CliGltf, ExportsEachModelForm) {
    TempDir tmp;
    const std::string demo = std::string(TARVEL_BIN_DIR) + "/../demo/";
    struct TCase {
        std::string Args;
        std::string Out;
        std::string Expected;
    };
    std::vector<TCase> cases = {
        {Q(Fixture("mdm/skeleton.mdm")) + " " + Q(Fixture("mdm/skeleton.mdx")), "player.glb",
         "(3 frames, 2 animations, 0 textures); largest skinning distance "},
        {Q(Fixture("mdm/skeleton.mds")) + " --frames 0 1", "mds.gltf",
         "(2 frames, 1 animation, 0 textures); "},
        {Q(Fixture("md3/v_mp34.md3")) + " --scale 0.0254", "weapon.glb",
         "(1 frame, 0 animations, 0 textures)"},
    };
    if (fs::exists(demo + "etmain/pak0.pk3"))
        cases.push_back({Q(Fixture("md3/v_mp34.md3")) + " --game " + Q(demo), "textured.glb",
                         "(1 frame, 0 animations, 2 textures)"});
    for (const TCase& c : cases) {
        const std::string out = tmp.Path() + "/" + c.Out;
        std::string text;
        ASSERT_EQ(RunCommand(Cli() + " gltf " + c.Args + " " + Q(out) + " 2>&1", &text), 0) << text;
        EXPECT_NE(text.find("Exported to glTF: " + out + " " + c.Expected), std::string::npos) << text;
        const TGltfValidation v = ValidateGltf(out);
        EXPECT_TRUE(v.Valid) << v.Output;
    }
    EXPECT_TRUE(fs::exists(tmp.Path() + "/mds.bin"));
}

TEST(CliGltf, RefusalsWriteNothing) {
    TempDir tmp;
    const std::string out = tmp.Path() + "/out.glb";
    const std::string md3 = Q(Fixture("md3/v_mp34.md3"));
    struct TCase {
        std::string Args;
        int Exit;
        const char* Message;
    };
    const TCase cases[] = {
        {"", 2, "Usage: tarvel-cli gltf"},
        {md3 + " " + Q(tmp.Path() + "/out.obj"), 2, "the output must be a .glb or .gltf file"},
        {md3 + " --scale 0 " + Q(out), 2, "--scale needs a positive number"},
        {md3 + " --frames 0 x " + Q(out), 2, "Usage: tarvel-cli gltf"},
        {md3 + " --frames 0 5 " + Q(out), 1, "Frames 0 to 5 are outside the model's frames 0 to 0"},
        {md3 + " --skin " + Q(Fixture("skin/x.skin")) + " " + Q(out), 2, "--skin needs --game"},
        {Q(Fixture("mdm/skeleton.mdm")) + " " + md3 + " " + Q(out), 1, "not"},
    };
    for (const TCase& c : cases) {
        std::string text;
        EXPECT_EQ(RunCommand(Cli() + " gltf " + c.Args + " 2>&1", &text), c.Exit) << c.Args;
        EXPECT_NE(text.find(c.Message), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(out)) << c.Args;
    }
}
