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

    EXPECT_EQ(f.leHeaderIdent->text().toStdString(), "IDP3");
    EXPECT_EQ(f.leVersion->text().toStdString(), "15");
    EXPECT_EQ(f.leHeaderName->text().toStdString(), "models/weapons2/bfg/bfg.md3");
    EXPECT_EQ(f.leHeaderFlags->text().toStdString(), "00000001h");
    EXPECT_EQ(f.leNumFrames->text().toStdString(), "1");
    EXPECT_EQ(f.leNumTags->text().toStdString(), "3");
    EXPECT_EQ(f.leNumSurfaces->text().toStdString(), "2");

    const TMD3Frame& fr = m.Header.Frames[0];
    EXPECT_EQ(Lines(f.cbNamesFrames), std::vector<std::string>{"0: " + ArrayToName(fr.Name)});
    EXPECT_EQ(Lines(f.cbTagFrameNr), Lines(f.cbNamesFrames));
    EXPECT_EQ(Lines(f.cbBBMinFrames), std::vector<std::string>{Vec(fr.BoundsMin)});
    EXPECT_EQ(Lines(f.cbBBMaxFrames), std::vector<std::string>{Vec(fr.BoundsMax)});
    EXPECT_EQ(Lines(f.cbOriginFrames), std::vector<std::string>{Vec(fr.LocalOrigin)});
    EXPECT_EQ(Lines(f.cbRadiusFrames), std::vector<std::string>{FloatToStr(fr.Radius)});

    std::vector<std::string> names, origins, axes;
    for (const TMD3Tag& t : m.Header.Tags) {
        names.push_back(ArrayToName(t.Name));
        origins.push_back(Vec(t.Origin));
        axes.push_back("(" + Vec(t.Axis.Rows[0]) + ")    (" + Vec(t.Axis.Rows[1]) + ")    (" +
                       Vec(t.Axis.Rows[2]) + ")");
    }
    EXPECT_EQ(Lines(f.cbNamesTags), names);
    EXPECT_EQ(Lines(f.cbTagOrigins), origins);
    EXPECT_EQ(Lines(f.cbTagAxis), axes);
    names.push_back("origin");
    EXPECT_EQ(Lines(f.cbTagPivots), names);
    EXPECT_EQ(f.cbTagPivots->currentText().toStdString(), "origin");
    for (QComboBox* c : {f.cbNamesFrames, f.cbNamesTags, f.cbTagFrameNr, f.cbTagOrigins, f.cbTagAxis})
        EXPECT_EQ(c->currentIndex(), 0);
    EXPECT_TRUE(f.cbNamesTags->isEnabled());
    EXPECT_FALSE(f.cbTagFrameNr->isEnabled()); // one frame
    EXPECT_EQ(f.cbTagAxis->toolTip().toStdString(), "Axis Vectors: (X,Y,Z)");
}

TEST(Panels, AModelWithoutTagsHasOnlyTheOriginPivot) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3"));
    EXPECT_FALSE(f.cbNamesTags->isEnabled());
    EXPECT_FALSE(f.cbTagFrameNr->isEnabled());
    EXPECT_EQ(f.cbTagOrigins->count(), 0);
    EXPECT_EQ(f.cbTagAxis->count(), 0);
    EXPECT_EQ(Lines(f.cbTagPivots), std::vector<std::string>{"origin"});
    EXPECT_EQ(f.cbNamesFrames->count(), 14);
}

TEST(Panels, FrameListsOfTheAnimationPageFollowEachOther) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/grenade_launcher.md3"));
    QComboBox* lists[] = {f.cbNamesFrames, f.cbBBMinFrames, f.cbBBMaxFrames, f.cbOriginFrames,
                          f.cbRadiusFrames};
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
    f.actionFileAddframes->trigger();
    ASSERT_EQ(f.CurrentMD3.Header.NumFrames, 2);
    ASSERT_EQ(f.cbTagOrigins->count(), 6);
    EXPECT_TRUE(f.cbTagFrameNr->isEnabled());

    Choose(f.cbTagOrigins, 4);
    EXPECT_EQ(f.cbNamesTags->currentIndex(), 1);
    EXPECT_EQ(f.cbTagFrameNr->currentIndex(), 1);
    EXPECT_EQ(f.cbTagAxis->currentIndex(), 4);

    Choose(f.cbTagAxis, 2);
    EXPECT_EQ(f.cbNamesTags->currentIndex(), 2);
    EXPECT_EQ(f.cbTagFrameNr->currentIndex(), 0);
    EXPECT_EQ(f.cbTagOrigins->currentIndex(), 2);

    Choose(f.cbTagFrameNr, 1);
    EXPECT_EQ(f.cbTagOrigins->currentIndex(), 5);
    EXPECT_EQ(f.cbTagAxis->currentIndex(), 5);
    Choose(f.cbNamesTags, 0);
    EXPECT_EQ(f.cbTagOrigins->currentIndex(), 3);
    EXPECT_EQ(f.cbTagAxis->currentIndex(), 3);
}

TEST(Panels, ThePivotIsATagOfFrameZeroOrTheOrigin) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string path = testsupport::Fixture("md3/grenade_launcher.md3");
    w.LoadMD3(path);
    const TMD3 m = Read(path);
    ASSERT_EQ(m.Header.NumTags, 2);
    f.ModelRotation = TVector{10, 20, 30};
    f.ModelPosition = TVector{1, 2, 3};
    Choose(f.cbTagPivots, 1);
    const TVector o = m.Header.Tags[1].Origin;
    EXPECT_EQ(f.PivotOffset.X, -o.X);
    EXPECT_EQ(f.PivotOffset.Y, -o.Y);
    EXPECT_EQ(f.PivotOffset.Z, -o.Z);
    EXPECT_EQ(f.ModelRotation.X, 0.0f);
    EXPECT_EQ(f.ModelPosition.Z, 0.0f);
    // "origin" is the line after the tags: no tag of a later frame.
    Choose(f.cbTagPivots, 2);
    EXPECT_EQ(f.PivotOffset.X, 0.0f);
    EXPECT_EQ(f.PivotOffset.Y, 0.0f);
    EXPECT_EQ(f.PivotOffset.Z, 0.0f);
    // A locked view keeps everything.
    f.cbLockView->setChecked(true);
    f.ModelRotation = TVector{10, 20, 30};
    Choose(f.cbTagPivots, 0);
    EXPECT_EQ(f.PivotOffset.X, 0.0f);
    EXPECT_EQ(f.ModelRotation.Y, 20.0f);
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
    EXPECT_EQ(Lines(f.cbNamesSurfaces), names);
    EXPECT_EQ(f.leNumSurfaces->text().toStdString(), "2");
    for (int i : {1, 0}) {
        Choose(f.cbNamesSurfaces, i);
        const TSurface& s = m.Header.Surfaces[static_cast<std::size_t>(i)];
        std::vector<std::string> shaders;
        for (const TMD3Shader& sh : s.Shaders)
            shaders.push_back(ArrayToName(sh.Name));
        EXPECT_EQ(Lines(f.cbNamesShaders), shaders);
        EXPECT_EQ(f.leNumShaders->text().toStdString(), std::to_string(s.NumShaders));
        EXPECT_EQ(f.leNumVerts->text().toStdString(), std::to_string(s.NumVerts));
        EXPECT_EQ(f.leNumTriangles->text().toStdString(), std::to_string(s.NumTriangles));
        EXPECT_EQ(f.leSurfaceFlags->text().toStdString(),
                  IntToHex8(static_cast<std::uint32_t>(s.Flags)) + "h");
    }
    // No shader database yet: no stage details, no indicators.
    EXPECT_TRUE(f.pShaderProps->isHidden());
    EXPECT_TRUE(f.cbHasAlpha->isHidden());
    EXPECT_TRUE(f.shapeShaderFile->isHidden());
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
         {f.shapeSkinFile, f.shapeSkinShaderlist, f.shapeShaderlistIn, f.shapeShaderlistOut,
          f.shapeShaderlistShader, f.shapeShaderFileIn, f.shapeShaderFileOut, f.shapeShaderTexture},
         true},
        {0x02 | 0x10,
         {f.shapeSkinFile, f.shapeSkinShader, f.shapeShaderFileIn, f.shapeShaderFileOut,
          f.shapeShaderTexture},
         true},
        {0x02 | 0x08,
         {f.shapeShaderFile, f.shapeShaderFileIn, f.shapeShaderFileOut, f.shapeShaderTexture,
          f.shapeSurfaceShader},
         true},
        {0x04 | 0x20,
         {f.shapeShaderlist, f.shapeShaderlistIn, f.shapeShaderlistOut, f.shapeShaderlistTexture},
         true},
        {0x04 | 0x10, {f.shapeSkinFile, f.shapeSkinTexture}, true},
        {0x04, {f.shapeTextureFile}, true},
        {0x10 | 0x20,
         {f.shapeSkinFile, f.shapeSkinShaderlist, f.shapeShaderlistIn, f.shapeShaderlistOut},
         false},
        {0x20, {f.shapeShaderlist, f.shapeShaderlistIn, f.shapeShaderlistOut}, false},
        {0, {}, false},
    };
    const std::vector<QLabel*> all = {f.shapeSkinFile,      f.shapeSkinShaderlist,   f.shapeShaderlistIn,
                                      f.shapeShaderlistOut, f.shapeShaderlistShader, f.shapeShaderlistTexture,
                                      f.shapeShaderlist,    f.shapeSkinShader,       f.shapeSkinTexture,
                                      f.shapeShaderFile,    f.shapeShaderFileIn,     f.shapeShaderFileOut,
                                      f.shapeShaderTexture, f.shapeTextureFile,      f.shapeSurfaceShader};
    for (const TCase& c : cases) {
        f.ShowResourceIndicators(c.Flags);
        for (QLabel* l : all) {
            const bool expected = std::find(c.Shown.begin(), c.Shown.end(), l) != c.Shown.end();
            EXPECT_EQ(!l->isHidden(), expected) << c.Flags << " " << l->text().toStdString();
        }
        EXPECT_EQ(!f.img3DView->isHidden(), c.Preview) << c.Flags;
    }
}

TEST(Panels, ShaderRenamingFollowsConfirmChanges) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/watercan.md3"));
    QLineEdit* edit = f.cbNamesShaders->lineEdit();
    const std::string original = ArrayToName(f.CurrentMD3.Header.Surfaces[0].Shaders[0].Name);

    // Ticked: typing changes nothing until Enter.
    ASSERT_TRUE(f.actionSettingsConfirmchanges->isChecked());
    edit->clear();
    TypeText(edit, QStringLiteral("textures/new"));
    EXPECT_EQ(ArrayToName(f.CurrentMD3.Header.Surfaces[0].Shaders[0].Name), original);
    EXPECT_EQ(f.ModelCaption(), "watercan.md3");
    PressEnter(edit);
    EXPECT_EQ(ArrayToName(f.CurrentMD3.Header.Surfaces[0].Shaders[0].Name), "textures/new");
    EXPECT_EQ(f.ModelCaption(), "watercan.md3*");
    // The list is not refilled by the rename.
    EXPECT_EQ(f.cbNamesShaders->itemText(0).toStdString(), original);

    // Unticked: every change is applied at once.
    f.cbConfirmChanges->click();
    edit->clear();
    TypeText(edit, QStringLiteral("ab"));
    EXPECT_EQ(ArrayToName(f.CurrentMD3.Header.Surfaces[0].Shaders[0].Name), "ab");
    EXPECT_EQ(f.ModelCaption(), "watercan.md3***");
}

TEST(Panels, SwitchingPagesRunsThePlaybackClockOnlyOnTheViewPage) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3"));
    f.PageControl->setCurrentWidget(f.tabGeneral);
    EXPECT_FALSE(f.TimerEnabled());
    f.PageControl->setCurrentWidget(f.tabView);
    EXPECT_TRUE(f.TimerEnabled());
    EXPECT_TRUE(f.TimerRunning());
    f.cbPlay->setChecked(false);
    EXPECT_FALSE(f.TimerEnabled());
    f.cbPlay->setChecked(true);
    EXPECT_TRUE(f.TimerEnabled());
    f.PageControl->setCurrentWidget(f.tabTags);
    EXPECT_FALSE(f.TimerRunning());
}
