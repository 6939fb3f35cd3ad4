// The engine's answer for a model's shaders and pictures over synthetic games: which definition and which
// picture each engine uses (archive order, the mod, extension orders, stripped names, ET's implicit shaders,
// scripts with open braces, "\" in names, zero bytes in scripts), skins and surface names as each engine
// reads them, and hostile text.
#include <gtest/gtest.h>

#include <random>

#include "resources/EngineGame.h"
#include "resources/uEngineResolve.h"
#include "resources/uGameFileSystem.h"

using namespace tarvel;
using enginegame::TGame;

namespace {

// "archive:entry", "file" or "-".
std::string Where(const TEngineFileRef& ref) {
    if (!ref.Found) return "-";
    return ref.Archive.empty() ? ref.File : ref.Archive + ":" + ref.Entry;
}

// The answer for one shader in one line: "definition | stage=picture@where ... | default".
std::string Answer(const TEngineResolver& resolver, const std::string& shader) {
    TEngineSurface s;
    resolver.ResolveShader(shader, s);
    std::string text = s.HasDefinition ? Where(s.Definition) : "none";
    for (const TEngineStage& stage : s.Stages)
        text += " " + stage.Keyword + "=" + stage.Texture + "@" +
                (stage.Builtin ? "builtin" : Where(stage.Found));
    if (s.DefaultShader) text += " default";
    return text;
}

void Mount(const TGame& game, TGameFileSystem& fs, bool withMod) {
    std::vector<std::string> warnings;
    ASSERT_TRUE(fs.Mount(game.Dir.Path(), game.Profile, withMod ? enginegame::ModName() : "", warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("pak3.pk3"), std::string::npos) << warnings[0];
}

} // namespace

TEST(EngineResolve, EachEngineGivesItsOwnAnswer) {
    const struct {
        TEngineProfileId Id;
        const char* Pic;   // "textures/box/pic.tga": a PNG and a TGA exist
        const char* Glass; // implicitMask in the header
        const char* V15;   // "models/box/v1.5/skin.tga": where the extension is cut
        const char* Broken;
        const char* Paint;    // "map textures/box/paint": a JPEG without the extension named
        const char* ModPaint; // the mod's definition, joined after the script with the open brace
    } cases[] = {
        {TEngineProfileId::ET, "etmain/pak0.pk3:textures/box/pic.tga",
         "etmain/pak0.pk3:scripts/a.shader "
         "implicitMap=models/box/glass.tga@etmain/pak0.pk3:models/box/glass.tga",
         "none implicit=models/box/v1.5/skin.tga@- default",
         "etmain/pak2.pk3:scripts/broken.shader "
         "map=textures/box/metal.tga@etmain/pak1.pk3:textures/box/metal.tga "
         "default",
         "etmain/pak0.pk3:scripts/a.shader map=textures/box/paint@- default",
         "none implicit=models/box/paint@- default"},
        {TEngineProfileId::ETLegacy, "etmain/pak0.pk3:textures/box/pic.png",
         "etmain/pak0.pk3:scripts/a.shader "
         "implicitMap=models/box/glass.tga@etmain/pak0.pk3:models/box/glass.tga",
         "etmain/pak0.pk3:scripts/a.shader map=$whiteimage@builtin",
         "etmain/pak2.pk3:scripts/broken.shader "
         "map=textures/box/metal.tga@etmain/pak1.pk3:textures/box/metal.tga "
         "default",
         "etmain/pak0.pk3:scripts/a.shader map=textures/box/paint@etmain/pak0.pk3:textures/box/paint.jpg",
         "none implicit=models/box/paint@- default"},
        {TEngineProfileId::Quake3, "baseq3/pak0.pk3:textures/box/pic.tga",
         "baseq3/pak0.pk3:scripts/a.shader "
         "clampMap=textures/box/metal.tga@baseq3/pak1.pk3:textures/box/metal.tga",
         "baseq3/pak0.pk3:scripts/a.shader map=$whiteimage@builtin",
         "none implicit=models/box/broken@- default",
         "baseq3/pak0.pk3:scripts/a.shader map=textures/box/paint@baseq3/pak0.pk3:textures/box/paint.jpg",
         "boxmod/z_mod.pk3:scripts/a.shader "
         "map=textures/box/modpaint.tga@boxmod/z_mod.pk3:textures/box/modpaint.tga"},
        {TEngineProfileId::RTCW, "main/pak0.pk3:textures/box/pic.tga",
         "main/pak0.pk3:scripts/a.shader "
         "clampMap=textures/box/metal.tga@main/pak1.pk3:textures/box/metal.tga",
         "none implicit=models/box/v1.5/skin.tga@- default",
         "main/pak2.pk3:scripts/broken.shader "
         "map=textures/box/metal.tga@main/pak1.pk3:textures/box/metal.tga "
         "default",
         "main/pak0.pk3:scripts/a.shader map=textures/box/paint@- default",
         "none implicit=models/box/paint@- default"},
    };
    for (const auto& c : cases) {
        const TEngineProfile& profile = EngineProfile(c.Id);
        SCOPED_TRACE(profile.Key);
        const TGame game(profile);
        TGameFileSystem fs;
        Mount(game, fs, false);
        const TEngineResolver resolver(fs);
        const std::string base = profile.BaseFolder;
        EXPECT_EQ(Where(resolver.FindPicture("textures/box/pic.tga")), c.Pic);
        EXPECT_EQ(Answer(resolver, "models/box/glass"), c.Glass);
        EXPECT_EQ(Answer(resolver, "models/box/v1.5/skin.tga"), c.V15);
        EXPECT_EQ(Answer(resolver, "models/box/broken"), c.Broken);
        // Only ioquake3 leaves the script with the open brace out, and says so.
        const bool leftOut = !resolver.Warnings().empty();
        EXPECT_EQ(leftOut, c.Id == TEngineProfileId::Quake3);
        if (leftOut) {
            EXPECT_NE(resolver.Warnings()[0].find("broken.shader"), std::string::npos);
        }

        // The same in every engine: pak1's picture hides pak0's; of two definitions of one name, the one in
        // the lowest archive's script is used; a missing picture fails the parse; the extension of a defined
        // shader's name is cut.
        EXPECT_EQ(Answer(resolver, "models/box/metal"),
                  base + "/pak0.pk3:scripts/a.shader map=textures/box/metal.tga@" + base +
                      "/pak1.pk3:textures/box/metal.tga map=$lightmap@builtin");
        EXPECT_EQ(Answer(resolver, "MODELS/BOX/METAL.TGA"), Answer(resolver, "models/box/metal"));
        EXPECT_EQ(Answer(resolver, "models/box/paint"), c.Paint);
        EXPECT_EQ(Answer(resolver, "models/box/lost"),
                  base + "/pak0.pk3:scripts/a.shader map=textures/box/nowhere.tga@- default");
        EXPECT_EQ(Answer(resolver, "models/box/anim"),
                  base + "/pak0.pk3:scripts/a.shader animMap=textures/box/a1.tga@" + base +
                      "/pak0.pk3:textures/box/a1.tga animMap=textures/box/a2.tga@" + base +
                      "/pak0.pk3:textures/box/a2.tga");
        // No definition: the picture of the shader's own name, or the default shader.
        EXPECT_EQ(Answer(resolver, "models/box/plain.tga"),
                  "none implicit=models/box/plain.tga@" + base + "/pak0.pk3:models/box/plain.tga");
        EXPECT_EQ(Answer(resolver, ""), "none default");

        // The mod: its picture wins; its a.shader replaces pak0's whole, so the metal now comes from pak1's
        // b.shader. The mod's paint is read only by Quake 3: the other engines join the script with the open
        // brace before the mod's and its brace swallows the rest.
        TGameFileSystem modFs;
        Mount(game, modFs, true);
        const TEngineResolver modResolver(modFs);
        EXPECT_EQ(Answer(modResolver, "models/box/metal"),
                  base + "/pak1.pk3:scripts/b.shader map=textures/box/shiny.tga@- default");
        EXPECT_EQ(Answer(modResolver, "models/box/paint"), c.ModPaint);
        EXPECT_EQ(Where(modResolver.FindPicture("textures/box/metal.tga")),
                  "boxmod/z_mod.pk3:textures/box/metal.tga");
    }
}

TEST(EngineResolve, SkinLinesAsEachEngineReadsThem) {
    // A tag or model line the engine does not skip reads the next line's first word as its shader, and the
    // comma left behind starts a word of its own (CommaParse).
    const std::string skin = "// comment\n"
                             "H_Head,models/box/metal\n"
                             "tag_head,\n"
                             "md3_belt,models/box/box.md3\n"
                             "\"l_legs\",\"models/box/plain.tga\"\n"
                             "h_head,models/box/paint\n"
                             "Tag_Weapon,\n"
                             "u_tag_x,\n";
    const struct {
        TEngineProfileId Id;
        const char* Lines; // "surface=shader;" ...
    } cases[] = {
        // ET 2.60b skips tag and model lines by their prefix in any case.
        {TEngineProfileId::ET,
         "h_head=models/box/metal;l_legs=models/box/plain.tga;h_head=models/box/paint;u_tag_x=;"},
        // ET: Legacy, as RTCW, by a lower-case "tag_" or "md3_" anywhere in the word.
        {TEngineProfileId::ETLegacy, "h_head=models/box/metal;l_legs=models/box/plain.tga;h_head=models/box/"
                                     "paint;tag_weapon=u_tag_x;,=;"},
        // Quake 3 knows no model lines; "Tag_Weapon" holds no lower-case "tag_", "u_tag_x" does.
        {TEngineProfileId::Quake3,
         "h_head=models/box/metal;md3_belt=models/box/box.md3;l_legs=models/box/plain.tga;"
         "h_head=models/box/paint;tag_weapon=u_tag_x;,=;"},
        {TEngineProfileId::RTCW, "h_head=models/box/metal;l_legs=models/box/plain.tga;h_head=models/box/"
                                 "paint;tag_weapon=u_tag_x;,=;"},
    };
    for (const auto& c : cases) {
        const TEngineProfile& profile = EngineProfile(c.Id);
        SCOPED_TRACE(profile.Key);
        const TGame game(profile);
        TGameFileSystem fs;
        Mount(game, fs, false);
        const TEngineResolver resolver(fs);
        std::vector<std::string> warnings;
        const std::vector<TEngineSkinLine> lines = resolver.ParseSkin(skin, warnings);
        EXPECT_TRUE(warnings.empty());
        std::string text;
        for (const TEngineSkinLine& l : lines)
            text += l.Surface + "=" + l.Shader + ";";
        EXPECT_EQ(text, c.Lines);

        // Applied: the first line of a name wins, names compare in lower case with an MD3's "_1" cut, and a
        // surface the skin leaves out draws the default shader.
        const std::vector<TEngineSurfaceInput> surfaces = {{"H_HEAD_1", "models/box/lost", true},
                                                           {"l_legs", "models/box/metal", false},
                                                           {"u_torso", "models/box/metal", false}};
        const std::vector<TEngineSurface> answer = resolver.Resolve(surfaces, true, lines);
        ASSERT_EQ(answer.size(), 3u);
        EXPECT_EQ(answer[0].Shader, "models/box/metal");
        EXPECT_TRUE(answer[0].FromSkin);
        EXPECT_FALSE(answer[0].DefaultShader);
        EXPECT_EQ(answer[1].Shader, "models/box/plain.tga");
        EXPECT_EQ(Where(answer[1].Stages.at(0).Found), game.Label("pak0.pk3") + ":models/box/plain.tga");
        EXPECT_TRUE(answer[2].DefaultShader);
        EXPECT_FALSE(answer[2].FromSkin);
        // Without the skin, the model's own names.
        const std::vector<TEngineSurface> own = resolver.Resolve(surfaces, false, {});
        EXPECT_EQ(own[0].Shader, "models/box/lost");
        EXPECT_TRUE(own[0].DefaultShader);
        EXPECT_EQ(own[2].Shader, "models/box/metal");
    }
}

TEST(EngineResolve, EtLegacyStopsTheSkinAfterSevenModels) {
    // ET: Legacy keeps MAX_PART_MODELS (7) model lines and ends the skin at the eighth; ET 2.60b reads on.
    std::string skin;
    for (int i = 0; i < 8; ++i)
        skin += "md3_part" + std::to_string(i) + ",models/box/box.md3\n";
    skin += "h_head,models/box/metal\n";
    for (const TEngineProfileId id : {TEngineProfileId::ET, TEngineProfileId::ETLegacy}) {
        const TEngineProfile& profile = EngineProfile(id);
        SCOPED_TRACE(profile.Key);
        const TGame game(profile);
        TGameFileSystem fs;
        Mount(game, fs, false);
        const TEngineResolver resolver(fs);
        std::vector<std::string> warnings;
        const std::vector<TEngineSkinLine> lines = resolver.ParseSkin(skin, warnings);
        if (id == TEngineProfileId::ET) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].Surface, "h_head");
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_TRUE(lines.empty());
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("7 model lines"), std::string::npos) << warnings[0];
        }
    }
}

TEST(EngineResolve, SkeletalSurfaceNamesKeepTheirCase) {
    // R_LoadMDM and R_LoadMDS do not lower-case: an MDM surface "U_Torso" is never named by a skin, whose
    // names are lower case; "u_torso" is.
    const TEngineProfile& profile = EngineProfile(TEngineProfileId::ET);
    const TGame game(profile);
    TGameFileSystem fs;
    Mount(game, fs, false);
    const TEngineResolver resolver(fs);
    std::vector<std::string> warnings;
    const std::vector<TEngineSkinLine> lines = resolver.ParseSkin("U_Torso,models/box/metal\n", warnings);
    const std::vector<TEngineSurface> answer = resolver.Resolve(
        {{"U_Torso", "models/box/lost", false}, {"u_torso", "models/box/lost", false}}, true, lines);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_TRUE(answer[0].DefaultShader);
    EXPECT_FALSE(answer[0].FromSkin);
    EXPECT_TRUE(answer[1].FromSkin);
    EXPECT_EQ(answer[1].Shader, "models/box/metal");
}

TEST(EngineResolve, ShaderTextAsEachEngineJoinsIt) {
    // pak0a: an implicit mapping over a stage whose picture is missing, and a definition named with "\".
    // pak0z (read after pak0 and pak0a, before pak1 and pak2): a script with a zero byte.
    const char zeroScript[] = "models/box/zero\n{\n{\nmap $whiteimage\n}\n}\n\0models/box/after\n{\n}\n";
    const struct {
        TEngineProfileId Id;
        const char* Glass2; // implicitMap of a present picture, a stage of a missing one
        const char* Slash;  // "models/box/slash", defined as "models\box\slash"
        bool ZeroEndsText;  // pak1's and pak2's scripts are not read
    } cases[] = {
        {TEngineProfileId::ET, "etmain/pak0a.pk3:scripts/extra.shader map=textures/box/nowhere.tga@- default",
         "etmain/pak0a.pk3:scripts/extra.shader map=textures/box/a1.tga@etmain/pak0.pk3:textures/box/a1.tga",
         true},
        {TEngineProfileId::ETLegacy,
         "etmain/pak0a.pk3:scripts/extra.shader map=textures/box/nowhere.tga@- default",
         "etmain/pak0a.pk3:scripts/extra.shader map=textures/box/a1.tga@etmain/pak0.pk3:textures/box/a1.tga",
         true},
        {TEngineProfileId::Quake3,
         "baseq3/pak0a.pk3:scripts/extra.shader map=textures/box/nowhere.tga@- default",
         "none implicit=models/box/slash@- default", false},
        {TEngineProfileId::RTCW, "main/pak0a.pk3:scripts/extra.shader map=textures/box/nowhere.tga@- default",
         "none implicit=models/box/slash@- default", false},
    };
    for (const auto& c : cases) {
        const TEngineProfile& profile = EngineProfile(c.Id);
        SCOPED_TRACE(profile.Key);
        const TGame game(profile);
        ziptest::MakeZip(
            game.Base("pak0a.pk3"),
            {{"scripts/extra.shader", "models/box/glass2\n{\n\timplicitMap models/box/glass.tga\n"
                                      "\t{\n\t\tmap textures/box/nowhere.tga\n\t}\n}\n"
                                      "models\\box\\slash\n{\n\t{\n\t\tmap textures\\box\\a1.tga\n"
                                      "\t}\n}\n"}});
        ziptest::MakeZip(game.Base("pak0z.pk3"),
                         {{"scripts/zero.shader", std::string(zeroScript, sizeof(zeroScript) - 1)}});
        TGameFileSystem fs;
        Mount(game, fs, false);
        const TEngineResolver resolver(fs);
        EXPECT_EQ(Answer(resolver, "models/box/glass2"), c.Glass2);
        EXPECT_EQ(Answer(resolver, "models/box/slash"), c.Slash);
        EXPECT_EQ(Answer(resolver, "models/box/zero"),
                  game.Label("pak0z.pk3") + ":scripts/zero.shader map=$whiteimage@builtin");
        EXPECT_EQ(Answer(resolver, "models/box/after"), "none implicit=models/box/after@- default");
        // pak1's second definition of the metal stays hidden behind pak0's either way; pak2's broken script
        // is read only where the zero byte does not end the text (ioquake3 leaves it out for its brace).
        const bool brokenRead = Answer(resolver, "models/box/broken").rfind("none", 0) != 0;
        EXPECT_EQ(brokenRead, c.Id == TEngineProfileId::RTCW);
        bool zeroWarned = false;
        for (const std::string& w : resolver.Warnings())
            zeroWarned = zeroWarned || w.find("zero byte") != std::string::npos;
        EXPECT_EQ(zeroWarned, c.ZeroEndsText);
    }
}

TEST(EngineResolve, NamesAsTheEngineCutsThem) {
    const struct {
        const char* Name;
        const char* Et; // first "."
        const char* Q3; // last "." before no "/"
    } cases[] = {
        {"models/a/b.tga", "models/a/b", "models/a/b"},  {"models/v1.5/b.tga", "models/v1", "models/v1.5/b"},
        {"models/v1.5/b", "models/v1", "models/v1.5/b"}, {"plain", "plain", "plain"},
        {"models/a.b/c", "models/a", "models/a.b/c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EngineStripExtension(EngineProfile(TEngineProfileId::ET), c.Name), c.Et) << c.Name;
        EXPECT_EQ(EngineStripExtension(EngineProfile(TEngineProfileId::RTCW), c.Name), c.Et) << c.Name;
        EXPECT_EQ(EngineStripExtension(EngineProfile(TEngineProfileId::Quake3), c.Name), c.Q3) << c.Name;
        EXPECT_EQ(EngineStripExtension(EngineProfile(TEngineProfileId::ETLegacy), c.Name), c.Q3) << c.Name;
    }
    // ET 2.60b and ET: Legacy make "\" a "/" after the cut (COM_FixPath); ET: Legacy cuts at a "." with no
    // "/" after it, before that.
    const struct {
        TEngineProfileId Id;
        const char* Stripped;
    } slashes[] = {
        {TEngineProfileId::ET, "models/v1"},
        {TEngineProfileId::ETLegacy, "models/v1.5/b"},
        {TEngineProfileId::Quake3, "models\\v1.5\\b"},
        {TEngineProfileId::RTCW, "models\\v1"},
    };
    for (const auto& c : slashes)
        EXPECT_EQ(EngineStripExtension(EngineProfile(c.Id), "models\\v1.5\\b.tga"), c.Stripped);
    // MD3 and MDC names: lower case, the last two characters cut when the second-to-last is "_"; MDS and MDM
    // names as stored.
    EXPECT_EQ(EngineSurfaceName("U_Body_1", true), "u_body");
    EXPECT_EQ(EngineSurfaceName("U_Body_x", true), "u_body");
    EXPECT_EQ(EngineSurfaceName("U_Body_1", false), "U_Body_1");
    EXPECT_EQ(EngineSurfaceName("ab", true), "ab");
    EXPECT_EQ(EngineSurfaceName("_a", true), "_a");
}

TEST(EngineResolve, HostileScriptsAndSkinsEndCleanly) {
    const TEngineProfile& profile = EngineProfile(TEngineProfileId::ET);
    const TGame game(profile);
    // Scripts of random bytes with braces, quotes and comment openers, a zero byte and a script that never
    // closes a comment, each in the mod where it is read last.
    const char zeroScript[] = "models/box/zero\n{\n{\nmap \0 x\n}\n}\n";
    std::mt19937 random(7);
    std::string noise;
    const char alphabet[] = "{}\"/*\n\t ab$_.\x80\xff";
    for (int i = 0; i < 20000; ++i)
        noise += alphabet[random() % (sizeof(alphabet) - 1)];
    ziptest::MakeZip(game.Dir.File(std::string(enginegame::ModName()) + "/z_noise.pk3"),
                     {{"scripts/noise.shader", noise},
                      {"scripts/open.shader", "models/box/open\n{\n/* never closed"},
                      {"scripts/zero.shader", std::string(zeroScript, sizeof(zeroScript) - 1)}});
    TGameFileSystem fs;
    Mount(game, fs, true);
    const TEngineResolver resolver(fs);
    for (const char* name : {"models/box/open", "models/box/zero", "a", "{", "\"", "models/box/metal"}) {
        TEngineSurface s;
        resolver.ResolveShader(name, s);
        EXPECT_LE(s.Stages.size(), 8u * 8u) << name;
    }
    std::vector<std::string> warnings;
    EXPECT_LE(resolver.ParseSkin(noise, warnings).size(), noise.size());
    const std::vector<TEngineSkinLine> open = resolver.ParseSkin("\"unterminated", warnings);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].Surface, "unterminated");
    EXPECT_TRUE(open[0].Shader.empty());
    std::string many;
    for (std::size_t i = 0; i < TEngineResolver::MaxSkinSurfaces + 5; ++i)
        many += "s" + std::to_string(i) + ",x\n";
    EXPECT_EQ(resolver.ParseSkin(many, warnings).size(), TEngineResolver::MaxSkinSurfaces);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings.back().find("left out"), std::string::npos);
}

TEST(EngineResolve, NothingMountedFindsNothing) {
    const TGameFileSystem empty;
    const TEngineResolver resolver(empty);
    TEngineSurface s;
    resolver.ResolveShader("models/box/metal", s);
    EXPECT_FALSE(s.HasDefinition);
    EXPECT_TRUE(s.DefaultShader);
    EXPECT_FALSE(resolver.FindPicture("models/box/metal.tga").Found);
}
