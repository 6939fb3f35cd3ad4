// tarvel-cli resolve over a synthetic game: the text and JSON answers, a model given as a path in the game
// (in the engine's model order), a skin, the damaged archive's warning on stderr, and the exit codes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "models/uMD3.h"
#include "resources/EngineGame.h"
#include "support/MD3TestModels.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

std::string Cli() {
    return TARVEL_CLI_PATH;
}

// An MD3 of three surfaces: "h_head" with a defined shader, "u_body_1" with a picture name, "l_legs" with a
// shader whose picture is missing.
std::string BoxModel() {
    TMD3 md3 = md3test::MakeModel(1, 0, 3);
    const char* names[3][2] = {
        {"h_head", "models/box/metal"}, {"u_body_1", "models/box/plain.tga"}, {"l_legs", "models/box/lost"}};
    for (int s = 0; s < 3; ++s) {
        NameToArray(names[s][0], md3.Header.Surfaces[static_cast<std::size_t>(s)].Name);
        md3.SetShaderName(s, names[s][1]);
    }
    const std::vector<std::uint8_t> bytes = md3.SaveToMemory();
    return {bytes.begin(), bytes.end()};
}

struct TRun {
    int Exit = 0;
    std::string Out, Err;
};

TRun Resolve(const std::string& args, const TempDir& tmp) {
    TRun r;
    const std::string err = tmp.File("stderr.txt");
    r.Exit = RunCommand(Cli() + " resolve " + args + " 2>" + ShellQuoted(err), &r.Out);
    r.Err = ziptest::ReadText(err);
    return r;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(CliResolve, TellsEachSurfacesShaderAndPictures) {
    const enginegame::TGame game(EngineProfile(TEngineProfileId::ETLegacy), BoxModel());
    TempDir tmp;
    const std::string game_ = " --game " + ShellQuoted(game.Dir.Path()) + " --engine etlegacy --mod ''";
    // A path in the game: ET: Legacy tries the MD3 before the MDC.
    const TRun text = Resolve("models/box/box.md3" + game_, tmp);
    ASSERT_EQ(text.Exit, 0) << text.Err;
    for (const char* line :
         {"model: etmain/pak0.pk3 models/box/box.md3\n", "engine: etlegacy (",
          "surface \"h_head\": shader \"models/box/metal\"\n"
          "  definition: etmain/pak0.pk3 scripts/a.shader\n"
          "  map textures/box/metal.tga: etmain/pak1.pk3 textures/box/metal.tga\n"
          "  map $lightmap: engine picture\n",
          "surface \"u_body_1\": shader \"models/box/plain.tga\"\n"
          "  definition: none\n"
          "  implicit models/box/plain.tga: etmain/pak0.pk3 models/box/plain.tga\n",
          "surface \"l_legs\": shader \"models/box/lost\"\n"
          "  definition: etmain/pak0.pk3 scripts/a.shader\n"
          "  map textures/box/nowhere.tga: not found\n"
          "  the engine draws its default shader: picture not found: textures/box/nowhere.tga\n"})
        EXPECT_TRUE(Has(text.Out, line)) << line << "\n---\n" << text.Out;
    EXPECT_TRUE(Has(text.Err, "warning:") && Has(text.Err, "pak3.pk3")) << text.Err;
    EXPECT_FALSE(Has(text.Out, "pak3.pk3"));

    const TRun json = Resolve("models/box/box.md3" + game_ + " --json", tmp);
    ASSERT_EQ(json.Exit, 0) << json.Err;
    const nlohmann::json j = nlohmann::json::parse(json.Out);
    EXPECT_EQ(j["model"], "models/box/box.md3");
    EXPECT_EQ(j["engine"], "etlegacy");
    EXPECT_EQ(j["mod"], "");
    ASSERT_EQ(j["surfaces"].size(), 3u);
    const nlohmann::json& head = j["surfaces"][0];
    EXPECT_EQ(head["name"], "h_head");
    EXPECT_EQ(head["definition"],
              (nlohmann::json{{"archive", "etmain/pak0.pk3"}, {"file", "scripts/a.shader"}}));
    EXPECT_EQ(head["stages"][0]["texture"], "textures/box/metal.tga");
    EXPECT_EQ(head["stages"][0]["found"],
              (nlohmann::json{{"archive", "etmain/pak1.pk3"}, {"entry", "textures/box/metal.tga"}}));
    EXPECT_TRUE(head["stages"][1]["found"].is_null());
    EXPECT_EQ(head["stages"][1]["builtin"], true);
    EXPECT_TRUE(j["surfaces"][1]["definition"].is_null());
    EXPECT_TRUE(j["surfaces"][2]["stages"][0]["found"].is_null());
    EXPECT_EQ(j["surfaces"][2]["defaultShader"], true);
    for (const nlohmann::json& surface : j["surfaces"])
        EXPECT_EQ(surface["window"]["differs"], false) << surface;
    ASSERT_EQ(j["warnings"].size(), 1u);
    EXPECT_TRUE(Has(j["warnings"][0].get<std::string>(), "pak3.pk3"));
}

// ET: Legacy takes a picture's PNG before the TGA the skin names; the window takes the TGA as named. Both
// answers are told for that surface, and only for it.
TEST(CliResolve, TellsWhereTheWindowShowsASurfaceDifferently) {
    const enginegame::TGame game(EngineProfile(TEngineProfileId::ETLegacy), BoxModel());
    TempDir tmp;
    ziptest::WriteText(tmp.File("pic.skin"), "h_head,textures/box/pic.tga\nl_legs,models/box/metal\n");
    const std::string args = "models/box/box.md3 --game " + ShellQuoted(game.Dir.Path()) +
                             " --engine etlegacy --mod '' --skin " + ShellQuoted(tmp.File("pic.skin"));
    const TRun text = Resolve(args, tmp);
    ASSERT_EQ(text.Exit, 0) << text.Err;
    EXPECT_TRUE(Has(text.Out,
                    "  implicit textures/box/pic.tga: etmain/pak0.pk3 textures/box/pic.png\n"
                    "  the window shows it differently: texture textures/box/pic.tga (etmain/pak0.pk3)\n"
                    "  the engine:                      implicit shader textures/box/pic.tga; pictures: "
                    "textures/box/pic.png (etmain/pak0.pk3)\n"))
        << text.Out;
    // The skin leaves the body out: the engine draws its default shader there, the window the model's own.
    EXPECT_TRUE(Has(text.Out,
                    "  the window shows it differently: texture models/box/plain.tga (etmain/pak0.pk3)\n"
                    "  the engine:                      default shader (the skin does not name this "
                    "surface)\n"))
        << text.Out;

    const TRun json = Resolve(args + " --json", tmp);
    ASSERT_EQ(json.Exit, 0) << json.Err;
    const nlohmann::json j = nlohmann::json::parse(json.Out);
    EXPECT_EQ(j["surfaces"][0]["window"]["differs"], true);
    EXPECT_EQ(j["surfaces"][0]["window"]["shows"], "texture textures/box/pic.tga (etmain/pak0.pk3)");
    EXPECT_EQ(j["surfaces"][1]["window"]["differs"], true);
    EXPECT_EQ(j["surfaces"][2]["window"]["differs"], false);
}

TEST(CliResolve, SkinsModsAndModelsOnDisk) {
    const enginegame::TGame game(EngineProfile(TEngineProfileId::ET), BoxModel());
    TempDir tmp;
    const std::string model = tmp.File("box.md3");
    ziptest::WriteText(model, BoxModel());
    ziptest::WriteText(tmp.File("box.skin"),
                       "tag_head,\nH_HEAD,models/box/plain.tga\nu_body,models/box/metal\n");
    // The folder is taken for ET 2.60b; the mod's a.shader hides pak0's, so the metal's definition is pak1's.
    const TRun r = Resolve(ShellQuoted(model) + " --game " + ShellQuoted(game.Dir.Path()) +
                               " --mod boxmod --skin " + ShellQuoted(tmp.File("box.skin")),
                           tmp);
    ASSERT_EQ(r.Exit, 0) << r.Err;
    for (const std::string& line :
         {"model: " + model + "\n", std::string("engine: et ("), std::string("mod: boxmod\n"),
          std::string("surface \"h_head\": shader \"models/box/plain.tga\" (from the skin)\n"),
          std::string("surface \"u_body_1\": shader \"models/box/metal\" (from the skin)\n"
                      "  definition: etmain/pak1.pk3 scripts/b.shader\n"),
          std::string("surface \"l_legs\": shader \"\"\n  definition: none\n"
                      "  the engine draws its default shader: the skin does not name this "
                      "surface\n")})
        EXPECT_TRUE(Has(r.Out, line)) << line << "\n---\n" << r.Out;
}

TEST(CliResolve, ExitCodes) {
    const enginegame::TGame game(EngineProfile(TEngineProfileId::ET), BoxModel());
    TempDir tmp;
    const std::string gameDir = ShellQuoted(game.Dir.Path());
    const struct {
        std::string Args;
        int Exit;
        const char* Message; // on stderr
    } cases[] = {
        {"", 2, "Usage: tarvel-cli resolve"},
        {"models/box/box.md3", 2, "Usage: tarvel-cli resolve"},
        {"models/box/box.md3 --game " + gameDir + " --bogus", 2, "Usage: tarvel-cli resolve"},
        {"models/box/box.md3 --game " + gameDir + " --engine doom", 2, "unknown engine \"doom\""},
        {"models/box/box.md3 --game " + ShellQuoted(tmp.Path()), 1, "not a game folder"},
        {"models/box/box.md3 --game " + gameDir + " --engine q3", 1, "baseq3"},
        {"models/box/none.md3 --game " + gameDir, 1, "not found on disk or in the game"},
        // ET 2.60b opens the MDC before the MD3: here that is no model.
        {"models/box/box.md3 --game " + gameDir, 1, "models/box/box.mdc: not an MD3, MDC, MDM or MDS model"},
        {"models/box/box.md3 --game " + gameDir + " --engine etlegacy --skin none.skin", 1, "skin none.skin"},
    };
    for (const auto& c : cases) {
        const TRun r = Resolve(c.Args, tmp);
        EXPECT_EQ(r.Exit, c.Exit) << c.Args << "\n" << r.Err;
        EXPECT_TRUE(Has(r.Err, c.Message)) << c.Args << "\n" << r.Err;
        EXPECT_TRUE(r.Out.empty()) << c.Args << "\n" << r.Out;
    }
    // Skeletal models on disk: the shader is the surface's own field.
    for (const char* fixture : {"mdm/skeleton.mdm", "mdm/skeleton.mds"}) {
        const TRun r = Resolve(
            ShellQuoted(Fixture(fixture)) + " --game " + gameDir + " --engine etlegacy --mod ''", tmp);
        EXPECT_EQ(r.Exit, 0) << fixture << "\n" << r.Err;
        EXPECT_TRUE(Has(r.Out, "surface \"")) << fixture << "\n" << r.Out;
    }
    // A path inside the game folder is cut at the base folder.
    const TRun inside = Resolve(
        "models/box/box.md3 --game " + ShellQuoted(game.Base("")) + " --engine etlegacy --mod ''", tmp);
    EXPECT_EQ(inside.Exit, 0) << inside.Err;
}
