// tarvel-cli gltf with --engine and --mod: a game folder of another engine than ET 2.60b takes the engine's
// own answer for the pictures; the options' refusals.
#include <gtest/gtest.h>

#include "export/uGltfMaterials.h"
#include "models/uMD3.h"
#include "resources/uModelSurfaces.h"
#include "resources/ZipMaker.h"
#include "support/GltfValidator.h"
#include "support/MD3TestModels.h"
#include "support/TestSupport.h"

using namespace testsupport;

namespace {

// A 2 x 2 uncompressed 24-bit TGA of one colour.
std::string Tga(unsigned char shade) {
    std::string t(18, '\0');
    t[2] = 2;  // true colour
    t[12] = 2; // width
    t[14] = 2; // height
    t[16] = 24;
    t.append(12, static_cast<char>(shade));
    return t;
}

// An ET: Legacy game (etmain with a "legacy" folder beside it): a shader for the head, a picture named like
// the body's shader, nothing for the legs; the mod holds a brighter head picture.
class TLegacyGame {
  public:
    TLegacyGame() {
        ziptest::MakeZip(
            Dir.File("etmain/pak0.pk3"),
            {{"scripts/box.shader", "models/box/metal\n{\n\t{\n\t\tmap textures/box/metal.tga\n\t}\n}\n"},
             {"textures/box/metal.tga", Tga(40)},
             {"models/box/plain.tga", Tga(80)}});
        ziptest::MakeZip(Dir.File("legacy/legacy.pk3"), {{"textures/box/metal.tga", Tga(200)}});
        TMD3 md3 = md3test::MakeModel(1, 0, 3);
        const char* names[3][2] = {{"h_head", "models/box/metal"},
                                   {"u_body", "models/box/plain.tga"},
                                   {"l_legs", "models/box/lost"}};
        for (int s = 0; s < 3; ++s) {
            NameToArray(names[s][0], md3.Header.Surfaces[static_cast<std::size_t>(s)].Name);
            md3.SetShaderName(s, names[s][1]);
        }
        const std::vector<std::uint8_t> bytes = md3.SaveToMemory();
        ziptest::WriteText(Model(), std::string(bytes.begin(), bytes.end()));
    }
    std::string Model() const { return Dir.File("box.md3"); }

    TempDir Dir;
};

} // namespace

TEST(CliGltfEngine, TakesTheEnginesPictures) {
    const TLegacyGame game;
    TempDir tmp;
    const std::string out = tmp.File("box.glb");
    const std::string head = std::string(TARVEL_CLI_PATH) + " gltf " + ShellQuoted(game.Model()) + " " +
                             ShellQuoted(out) + " --game " + ShellQuoted(game.Dir.Path());
    const struct {
        std::string Options;
        const char* Expected; // in the output, stderr included
    } cases[] = {
        // Guessed: ET: Legacy with its "legacy" mod; the head and the body get pictures.
        {"", "(1 frame, 0 animations, 2 textures)"},
        {" --engine etlegacy --mod ''", "(1 frame, 0 animations, 2 textures)"},
        // Quake 3 finds no baseq3 here: plain materials, with a warning.
        {" --engine q3", "textures not searched"},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_EQ(RunCommand(head + c.Options + " 2>&1", &text), 0) << c.Options << "\n" << text;
        EXPECT_NE(text.find(c.Expected), std::string::npos) << c.Options << "\n" << text;
        const TGltfValidation v = ValidateGltf(out);
        EXPECT_TRUE(v.Valid) << v.Output;
    }
}

TEST(CliGltfEngine, MaterialsTakeTheModsPicture) {
    const TLegacyGame game;
    TMD3 md3;
    ASSERT_TRUE(md3.LoadFromFile(game.Model()));
    TMD3Surfaces surfaces(md3);
    const struct {
        const char* Mod;
        unsigned char HeadShade;
    } cases[] = {{"legacy", 200}, {"", 40}};
    for (const auto& c : cases) {
        TGameMaterials materials;
        std::string message;
        std::vector<std::string> warnings;
        ASSERT_TRUE(materials.ResolveInGame(surfaces, true, game.Dir.Path(),
                                            EngineProfile(TEngineProfileId::ETLegacy), c.Mod, message,
                                            warnings))
            << message;
        ASSERT_EQ(materials.Materials.size(), 3u);
        EXPECT_EQ(materials.Materials[0].Name, "models/box/metal");
        EXPECT_EQ(ziptest::ReadText(materials.Materials[0].TextureFile), Tga(c.HeadShade)) << c.Mod;
        EXPECT_EQ(ziptest::ReadText(materials.Materials[1].TextureFile), Tga(80));
        EXPECT_TRUE(materials.Materials[2].TextureFile.empty());
    }
}

TEST(CliGltfEngine, RefusesOptionsItCannotUse) {
    const TLegacyGame game;
    TempDir tmp;
    const std::string out = tmp.File("box.glb");
    const std::string head =
        std::string(TARVEL_CLI_PATH) + " gltf " + ShellQuoted(game.Model()) + " " + ShellQuoted(out);
    const struct {
        std::string Options;
        const char* Message;
    } cases[] = {
        {" --game " + ShellQuoted(game.Dir.Path()) + " --engine doom", "unknown engine \"doom\""},
        {" --engine et", "--engine and --mod need --game"},
        {" --mod legacy", "--engine and --mod need --game"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(RunCommand(head + c.Options + " 2>&1", &text), 2) << c.Options;
        EXPECT_NE(text.find(c.Message), std::string::npos) << text;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}
