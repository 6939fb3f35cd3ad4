// The inspector pages of an MD3: texts and number formats, linked selections, the pivot list and shader
// renaming.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/NumberFormat.h"

using namespace tarvel;

using namespace shelltest;

namespace {

std::string Vec(const TVector& v) {
    return VectorToStr(v.X, v.Y, v.Z);
}

TMD3 Read(const std::string& path) {
    TMD3 m;
    EXPECT_TRUE(m.LoadFromFile(path)) << path;
    return m;
}

} // namespace

TEST(Panels, GeneralAnimationAndTagsPagesShowTheModelInTheirFormats) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string path = testsupport::Fixture("md3/bfg.md3");
    w.LoadMD3(path);
    const TMD3 m = Read(path);

    EXPECT_EQ(Find<QLineEdit>(f, "leHeaderIdent")->text().toStdString(), "IDP3");
    EXPECT_EQ(Find<QLineEdit>(f, "leVersion")->text().toStdString(), "15");
    EXPECT_EQ(Find<QLineEdit>(f, "leHeaderName")->text().toStdString(), "models/weapons2/bfg/bfg.md3");
    EXPECT_EQ(Find<QLineEdit>(f, "leHeaderFlags")->text().toStdString(), "00000001h");
    EXPECT_EQ(Find<QLineEdit>(f, "leNumFrames")->text().toStdString(), "1");
    EXPECT_EQ(Find<QLineEdit>(f, "leNumTags")->text().toStdString(), "3");
    EXPECT_EQ(Find<QLineEdit>(f, "leNumSurfaces")->text().toStdString(), "2");

    const TMD3Frame& fr = m.Header.Frames[0];
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbNamesFrames")),
              std::vector<std::string>{"0: " + ArrayToName(fr.Name)});
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbTagFrameNr")), Lines(Find<QComboBox>(f, "cbNamesFrames")));
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbBBMinFrames")), std::vector<std::string>{Vec(fr.BoundsMin)});
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbBBMaxFrames")), std::vector<std::string>{Vec(fr.BoundsMax)});
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbOriginFrames")), std::vector<std::string>{Vec(fr.LocalOrigin)});
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbRadiusFrames")), std::vector<std::string>{FloatToStr(fr.Radius)});

    std::vector<std::string> names, origins, axes;
    for (const TMD3Tag& t : m.Header.Tags) {
        names.push_back(ArrayToName(t.Name));
        origins.push_back(Vec(t.Origin));
        axes.push_back("(" + Vec(t.Axis.Rows[0]) + ")    (" + Vec(t.Axis.Rows[1]) + ")    (" +
                       Vec(t.Axis.Rows[2]) + ")");
    }
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbNamesTags")), names);
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbTagOrigins")), origins);
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbTagAxis")), axes);
    names.push_back("origin");
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbTagPivots")), names);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagPivots")->currentText().toStdString(), "origin");
    for (QComboBox* c : {Find<QComboBox>(f, "cbNamesFrames"), Find<QComboBox>(f, "cbNamesTags"),
                         Find<QComboBox>(f, "cbTagFrameNr"), Find<QComboBox>(f, "cbTagOrigins"),
                         Find<QComboBox>(f, "cbTagAxis")})
        EXPECT_EQ(c->currentIndex(), 0);
    EXPECT_TRUE(Find<QComboBox>(f, "cbNamesTags")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>(f, "cbTagFrameNr")->isEnabled()); // one frame
    EXPECT_EQ(Find<QComboBox>(f, "cbTagAxis")->toolTip().toStdString(), "Axis Vectors: (X,Y,Z)");
}

TEST(Panels, AModelWithoutTagsHasOnlyTheOriginPivot) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3"));
    EXPECT_FALSE(Find<QComboBox>(f, "cbNamesTags")->isEnabled());
    EXPECT_FALSE(Find<QComboBox>(f, "cbTagFrameNr")->isEnabled());
    EXPECT_EQ(Find<QComboBox>(f, "cbTagOrigins")->count(), 0);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagAxis")->count(), 0);
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbTagPivots")), std::vector<std::string>{"origin"});
    EXPECT_EQ(Find<QComboBox>(f, "cbNamesFrames")->count(), 14);
}

TEST(Panels, FrameListsOfTheAnimationPageFollowEachOther) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/grenade_launcher.md3"));
    QComboBox* lists[] = {Find<QComboBox>(f, "cbNamesFrames"), Find<QComboBox>(f, "cbBBMinFrames"),
                          Find<QComboBox>(f, "cbBBMaxFrames"), Find<QComboBox>(f, "cbOriginFrames"),
                          Find<QComboBox>(f, "cbRadiusFrames")};
    int line = 7;
    for (QComboBox* chosen : lists) {
        Choose(chosen, line);
        for (QComboBox* c : lists)
            EXPECT_EQ(c->currentIndex(), line);
        line += 11;
    }
}

TEST(Panels, TagSelectionsLinkTagFrameAndTheirLines) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string path = testsupport::Fixture("md3/bfg.md3");
    w.LoadMD3(path);
    // Two frames of three tags.
    w.Dialogs.ChooseFile(path);
    Find<QAction>(f, "actionFileAddframes")->trigger();
    ASSERT_EQ(f.Document().MD3.Header.NumFrames, 2);
    ASSERT_EQ(Find<QComboBox>(f, "cbTagOrigins")->count(), 6);
    EXPECT_TRUE(Find<QComboBox>(f, "cbTagFrameNr")->isEnabled());

    Choose(Find<QComboBox>(f, "cbTagOrigins"), 4);
    EXPECT_EQ(Find<QComboBox>(f, "cbNamesTags")->currentIndex(), 1);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagFrameNr")->currentIndex(), 1);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagAxis")->currentIndex(), 4);

    Choose(Find<QComboBox>(f, "cbTagAxis"), 2);
    EXPECT_EQ(Find<QComboBox>(f, "cbNamesTags")->currentIndex(), 2);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagFrameNr")->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagOrigins")->currentIndex(), 2);

    Choose(Find<QComboBox>(f, "cbTagFrameNr"), 1);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagOrigins")->currentIndex(), 5);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagAxis")->currentIndex(), 5);
    Choose(Find<QComboBox>(f, "cbNamesTags"), 0);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagOrigins")->currentIndex(), 3);
    EXPECT_EQ(Find<QComboBox>(f, "cbTagAxis")->currentIndex(), 3);
}

TEST(Panels, ThePivotIsATagOfFrameZeroOrTheOrigin) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string path = testsupport::Fixture("md3/grenade_launcher.md3");
    w.LoadMD3(path);
    const TMD3 m = Read(path);
    ASSERT_EQ(m.Header.NumTags, 2);
    f.ViewState().ModelRotation = TVector{10, 20, 30};
    f.ViewState().ModelPosition = TVector{1, 2, 3};
    Choose(Find<QComboBox>(f, "cbTagPivots"), 1);
    const TVector o = m.Header.Tags[1].Origin;
    EXPECT_EQ(f.ViewState().PivotOffset.X, -o.X);
    EXPECT_EQ(f.ViewState().PivotOffset.Y, -o.Y);
    EXPECT_EQ(f.ViewState().PivotOffset.Z, -o.Z);
    EXPECT_EQ(f.ViewState().ModelRotation.X, 0.0f);
    EXPECT_EQ(f.ViewState().ModelPosition.Z, 0.0f);
    // "origin" is the line after the tags: no tag of a later frame.
    Choose(Find<QComboBox>(f, "cbTagPivots"), 2);
    EXPECT_EQ(f.ViewState().PivotOffset.X, 0.0f);
    EXPECT_EQ(f.ViewState().PivotOffset.Y, 0.0f);
    EXPECT_EQ(f.ViewState().PivotOffset.Z, 0.0f);
    // A locked view keeps everything.
    Find<QCheckBox>(f, "cbLockView")->setChecked(true);
    f.ViewState().ModelRotation = TVector{10, 20, 30};
    Choose(Find<QComboBox>(f, "cbTagPivots"), 0);
    EXPECT_EQ(f.ViewState().PivotOffset.X, 0.0f);
    EXPECT_EQ(f.ViewState().ModelRotation.Y, 20.0f);
}

TEST(Panels, SurfacesPageShowsTheChosenSurface) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string path = testsupport::Fixture("md3/bfg.md3");
    w.LoadMD3(path);
    const TMD3 m = Read(path);
    ASSERT_EQ(m.Header.Surfaces.size(), 2u);
    std::vector<std::string> names;
    for (const TSurface& s : m.Header.Surfaces)
        names.push_back(ArrayToName(s.Name));
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbNamesSurfaces")), names);
    EXPECT_EQ(Find<QLineEdit>(f, "leNumSurfaces")->text().toStdString(), "2");
    for (int i : {1, 0}) {
        Choose(Find<QComboBox>(f, "cbNamesSurfaces"), i);
        const TSurface& s = m.Header.Surfaces[static_cast<std::size_t>(i)];
        std::vector<std::string> shaders;
        for (const TMD3Shader& sh : s.Shaders)
            shaders.push_back(ArrayToName(sh.Name));
        EXPECT_EQ(Lines(Find<QComboBox>(f, "cbNamesShaders")), shaders);
        EXPECT_EQ(Find<QLineEdit>(f, "leNumShaders")->text().toStdString(), std::to_string(s.NumShaders));
        EXPECT_EQ(Find<QLineEdit>(f, "leNumVerts")->text().toStdString(), std::to_string(s.NumVerts));
        EXPECT_EQ(Find<QLineEdit>(f, "leNumTriangles")->text().toStdString(), std::to_string(s.NumTriangles));
        EXPECT_EQ(Find<QLineEdit>(f, "leSurfaceFlags")->text().toStdString(),
                  IntToHex8(static_cast<std::uint32_t>(s.Flags)) + "h");
    }
    // No shader database yet: no stage details, no indicators.
    EXPECT_TRUE(Find<QWidget>(f, "pShaderProps")->isHidden());
    EXPECT_TRUE(Find<QCheckBox>(f, "cbHasAlpha")->isHidden());
    EXPECT_TRUE(Find<QLabel>(f, "shapeShaderFile")->isHidden());
}

TEST(Panels, ResourceIndicatorsFollowTheFlags) {
    TWindow w;
    TForm1& f = w.Create();
    struct TCase {
        std::int32_t Flags;
        std::vector<QLabel*> Shown;
        bool Preview;
    };
    const TCase cases[] = {
        {0x02 | 0x10 | 0x20,
         {Find<QLabel>(f, "shapeSkinFile"), Find<QLabel>(f, "shapeSkinShaderlist"),
          Find<QLabel>(f, "shapeShaderlistIn"), Find<QLabel>(f, "shapeShaderlistOut"),
          Find<QLabel>(f, "shapeShaderlistShader"), Find<QLabel>(f, "shapeShaderFileIn"),
          Find<QLabel>(f, "shapeShaderFileOut"), Find<QLabel>(f, "shapeShaderTexture")},
         true},
        {0x02 | 0x10,
         {Find<QLabel>(f, "shapeSkinFile"), Find<QLabel>(f, "shapeSkinShader"),
          Find<QLabel>(f, "shapeShaderFileIn"), Find<QLabel>(f, "shapeShaderFileOut"),
          Find<QLabel>(f, "shapeShaderTexture")},
         true},
        {0x02 | 0x08,
         {Find<QLabel>(f, "shapeShaderFile"), Find<QLabel>(f, "shapeShaderFileIn"),
          Find<QLabel>(f, "shapeShaderFileOut"), Find<QLabel>(f, "shapeShaderTexture"),
          Find<QLabel>(f, "shapeSurfaceShader")},
         true},
        {0x04 | 0x20,
         {Find<QLabel>(f, "shapeShaderlist"), Find<QLabel>(f, "shapeShaderlistIn"),
          Find<QLabel>(f, "shapeShaderlistOut"), Find<QLabel>(f, "shapeShaderlistTexture")},
         true},
        {0x04 | 0x10, {Find<QLabel>(f, "shapeSkinFile"), Find<QLabel>(f, "shapeSkinTexture")}, true},
        {0x04, {Find<QLabel>(f, "shapeTextureFile")}, true},
        {0x10 | 0x20,
         {Find<QLabel>(f, "shapeSkinFile"), Find<QLabel>(f, "shapeSkinShaderlist"),
          Find<QLabel>(f, "shapeShaderlistIn"), Find<QLabel>(f, "shapeShaderlistOut")},
         false},
        {0x20,
         {Find<QLabel>(f, "shapeShaderlist"), Find<QLabel>(f, "shapeShaderlistIn"),
          Find<QLabel>(f, "shapeShaderlistOut")},
         false},
        {0, {}, false},
    };
    const std::vector<QLabel*> all = {
        Find<QLabel>(f, "shapeSkinFile"),         Find<QLabel>(f, "shapeSkinShaderlist"),
        Find<QLabel>(f, "shapeShaderlistIn"),     Find<QLabel>(f, "shapeShaderlistOut"),
        Find<QLabel>(f, "shapeShaderlistShader"), Find<QLabel>(f, "shapeShaderlistTexture"),
        Find<QLabel>(f, "shapeShaderlist"),       Find<QLabel>(f, "shapeSkinShader"),
        Find<QLabel>(f, "shapeSkinTexture"),      Find<QLabel>(f, "shapeShaderFile"),
        Find<QLabel>(f, "shapeShaderFileIn"),     Find<QLabel>(f, "shapeShaderFileOut"),
        Find<QLabel>(f, "shapeShaderTexture"),    Find<QLabel>(f, "shapeTextureFile"),
        Find<QLabel>(f, "shapeSurfaceShader")};
    for (const TCase& c : cases) {
        Find<TSurfacesPage>(f, "tabSurfaces")->ShowResourceIndicators(c.Flags);
        for (QLabel* l : all) {
            const bool expected = std::find(c.Shown.begin(), c.Shown.end(), l) != c.Shown.end();
            EXPECT_EQ(!l->isHidden(), expected) << c.Flags << " " << l->text().toStdString();
        }
        EXPECT_EQ(!Find<QLabel>(f, "img3DView")->isHidden(), c.Preview) << c.Flags;
    }
}

TEST(Panels, ShaderRenamingFollowsConfirmChanges) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/watercan.md3"));
    QLineEdit* edit = Find<QComboBox>(f, "cbNamesShaders")->lineEdit();
    const std::string original = ArrayToName(f.Document().MD3.Header.Surfaces[0].Shaders[0].Name);

    // Ticked: typing changes nothing until Enter.
    ASSERT_TRUE(Find<QAction>(f, "actionSettingsConfirmchanges")->isChecked());
    edit->clear();
    TypeText(edit, QStringLiteral("textures/new"));
    EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Surfaces[0].Shaders[0].Name), original);
    EXPECT_EQ(f.ModelCaption(), "watercan.md3");
    PressEnter(edit);
    EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Surfaces[0].Shaders[0].Name), "textures/new");
    EXPECT_EQ(f.ModelCaption(), "watercan.md3*");
    // The list is not refilled by the rename.
    EXPECT_EQ(Find<QComboBox>(f, "cbNamesShaders")->itemText(0).toStdString(), original);

    // Unticked: every change is applied at once.
    Find<QCheckBox>(f, "cbConfirmChanges")->click();
    edit->clear();
    TypeText(edit, QStringLiteral("ab"));
    EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Surfaces[0].Shaders[0].Name), "ab");
    EXPECT_EQ(f.ModelCaption(), "watercan.md3***");
}

TEST(Panels, SwitchingPagesRunsThePlaybackClockOnlyOnTheViewPage) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3"));
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabGeneral"));
    EXPECT_FALSE(f.AnimationControls()->TimerEnabled());
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabView"));
    EXPECT_TRUE(f.AnimationControls()->TimerEnabled());
    EXPECT_TRUE(f.AnimationControls()->TimerRunning());
    Find<QCheckBox>(f, "cbPlay")->setChecked(false);
    EXPECT_FALSE(f.AnimationControls()->TimerEnabled());
    Find<QCheckBox>(f, "cbPlay")->setChecked(true);
    EXPECT_TRUE(f.AnimationControls()->TimerEnabled());
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabTags"));
    EXPECT_FALSE(f.AnimationControls()->TimerRunning());
}
