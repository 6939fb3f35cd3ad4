// Skin files, resolved names, embedding a skin into a model, and the ShaderList section.
#include <gtest/gtest.h>

#include "support/MD3TestModels.h"
#include "resources/ZipMaker.h"
#include "resources/uModelSurfaces.h"
#include "resources/uSkins.h"
#include "support/TestSupport.h"

using namespace tarvel;

// Accepted lines are split at the first comma, trimmed and lowered; quotes are removed from the
// shader part only. A line without a comma, or with nothing left after it, is refused.
TEST(SkinLine, ParsesLikeTheGame) {
    const struct {
        const char* Line;
        bool Accepted;
        const char* Surface;
        const char* Shader;
    } cases[] = {
        {"h_head,models/players/hud/head.tga", true, "h_head", "models/players/hud/head.tga"},
        {"  H_Head ,\t\"Models/Players/HUD/Head.TGA\"  ", true, "h_head", "models/players/hud/head.tga"},
        {"a,b,c", true, "a", "b,c"},        // everything after the first comma
        {"tag_head,", false, "", ""},       // tag lines carry no shader
        {"tag_head, \"\" ", false, "", ""}, // only quotes: empty after removing them
        {"no comma here", false, "", ""},
        {"", false, "", ""},
        {"//comment,models/x", true, "//comment", "models/x"}, // no comment syntax
        {"\"quoted\",x", true, "\"quoted\"", "x"},             // quotes stay in the surface name
    };
    for (const auto& c : cases) {
        TSkinRec rec;
        ASSERT_EQ(ParseSkinLine(c.Line, rec), c.Accepted) << c.Line;
        // After a refusal the contents of the record are left unchecked, so callers should not
        // rely on them.
        if (!c.Accepted) continue;
        EXPECT_EQ(rec.SurfaceName, c.Surface) << c.Line;
        EXPECT_EQ(rec.ShaderName, c.Shader) << c.Line;
        EXPECT_TRUE(rec.ResolvedName.empty());
    }
}

// One TSkin is loaded again and again, and each count is that of the latest file alone: 4, 4, 2
// and 22. Loading thus replaces the table instead of adding to it.
TEST(Skin, LoadsRealSkinFilesAndLooksUpTheFirstRecord) {
    TSkin skin;
    ASSERT_TRUE(skin.LoadSkin(testsupport::Fixture("skin/etl_naked_axis_soldier.skin")));
    ASSERT_EQ(skin.Records.size(), 4u);
    EXPECT_EQ(skin.Records[0].SurfaceName, "l_legs");
    EXPECT_EQ(skin.Records[0].ShaderName, "models/players/temperate/common/bare_legs.tga");

    ASSERT_TRUE(skin.LoadSkin(testsupport::Fixture("skin/etl_hud_axis_soldier.skin")));
    ASSERT_EQ(skin.Records.size(), 4u);
    EXPECT_EQ(skin.Records[1].ShaderName, "models/players/hud/teeth01");

    ASSERT_TRUE(skin.LoadSkin(testsupport::Fixture("skin/trem_portals_blue.skin"))); // no final line end
    ASSERT_EQ(skin.Records.size(), 2u);
    EXPECT_EQ(skin.Records[1].SurfaceName, "portalcenter");
    EXPECT_EQ(skin.Records[1].ShaderName, "models/fx/portal/bluecenter");

    ASSERT_TRUE(skin.LoadSkin(testsupport::Fixture("skin/etl_compostaxisopened.skin")));
    EXPECT_EQ(skin.Records.size(), 22u);

    // Mixes the three line ends; CR LF, a lone CR and a lone LF each close one line, which gives
    // three records.
    skin.LoadFromText("a,first\r\nb,second\ra,third\n");
    ASSERT_EQ(skin.Records.size(), 3u);
    skin.SetResolvedName("a", "found-a");
    EXPECT_EQ(skin.GetResolvedName("a"), "found-a");
    EXPECT_TRUE(skin.Records[2].ResolvedName.empty()); // only the first record of a surface
    EXPECT_EQ(skin.GetResolvedName("A"), "");          // exact comparison
    skin.SetResolvedName("missing", "x");
    EXPECT_EQ(skin.GetResolvedName("missing"), "");
}

// Fills the table before each failing load, so an empty table proves that the failure cleared it
// rather than leaving the old records in use.
TEST(Skin, MissingFileLeavesAnEmptyTable) {
    TSkin skin;
    skin.LoadFromText("a,b");
    EXPECT_FALSE(skin.LoadSkin(""));
    EXPECT_TRUE(skin.Empty());
    skin.LoadFromText("a,b");
    EXPECT_FALSE(skin.LoadSkin("/nonexistent/x.skin"));
    EXPECT_TRUE(skin.Empty());
}

// Both the folder and the file name differ in case from the request, so on a case-sensitive file
// system the whole path has to be matched, not just its last part.
TEST(Skin, FileNameIsFoundWhateverItsCase) {
    testsupport::TempDir tmp;
    ziptest::WriteText(tmp.File("Models/Body_Axis.SKIN"), "body,x");
    TSkin skin;
    EXPECT_TRUE(skin.LoadSkin(tmp.File("models/body_axis.skin")));
    EXPECT_EQ(skin.Records.size(), 1u);
}

// Each surface stands for one case: resolved, resolved but with capitals in the model, in the skin
// but unresolved, and missing from the skin.
TEST(Skin, EmbedWritesOnlyWhatWasResolved) {
    TMD3 md3 = md3test::MakeModel(1, 0, 4);
    const char* names[] = {"body", "Head", "legs", "noskin"};
    for (int i = 0; i < 4; ++i) {
        NameToArray(names[i], md3.Header.Surfaces[static_cast<std::size_t>(i)].Name);
        // The old/ prefix makes an untouched name easy to tell from one the skin wrote.
        md3.SetShaderName(i, std::string("old/") + names[i]);
    }
    md3.SetShaderName(2, ""); // an empty stored name takes even an empty resolved name
    TSkin skin;
    skin.LoadFromText("body,skin/body\nhead,skin/head\nlegs,skin/legs\n");
    skin.SetResolvedName("body", "found/body");
    skin.SetResolvedName("head", "found/head");
    TMD3Surfaces surfaces(md3);
    // Two surfaces count: body receives its resolved name, and legs is counted although an empty
    // name replaces an empty one. Head and noskin find no record.
    EXPECT_EQ(EmbedSkin(skin, surfaces), 2);
    EXPECT_EQ(surfaces.ShaderName(0), "found/body");
    EXPECT_EQ(surfaces.ShaderName(1), "old/Head"); // stored name with capitals finds no skin record
    EXPECT_EQ(surfaces.ShaderName(2), "");
    EXPECT_EQ(surfaces.ShaderName(3), "old/noskin");
    // Embedding reads the skin and leaves its records in place.
    EXPECT_EQ(skin.Records.size(), 3u);

    TSkin empty;
    EXPECT_EQ(EmbedSkin(empty, surfaces), 0);
}

// Loading goes by value and ignores the key, so Whatever is accepted and the empty ShaderList1 is
// dropped. Saving numbers the remaining entries from 0, which moves b to ShaderList1.
TEST(ShaderList, ReadsNonEmptyValuesAndRenumbersOnSave) {
    TShaderList list;
    list.LoadFromSection({{"ShaderList0", "a"}, {"ShaderList1", ""}, {"Whatever", "b"}});
    EXPECT_EQ(list.Entries, (std::vector<std::string>{"a", "b"}));
    // Adding does not filter duplicates; a is saved a second time as ShaderList2.
    list.Add("a");
    const auto keys = list.SectionKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], (std::pair<std::string, std::string>{"ShaderList0", "a"}));
    EXPECT_EQ(keys[1], (std::pair<std::string, std::string>{"ShaderList1", "b"}));
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{"ShaderList2", "a"}));
}
