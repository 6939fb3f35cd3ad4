// "Calculate LOD" and the "LOD" group in the window: the table filled and shown, the frame used, a long
// calculation that can be stopped, the kept counts saved with the mesh and shown again when it is loaded,
// and the reduced view drawing less as the minimum falls.
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <cmath>

#include "ShellTestSupport.h"
#include "shell/commands/LODCommands.h"

using namespace tarvel;
using namespace shelltest;
using TKind = TScriptedDialogs::TKind;

namespace {

void LoadPlayerModel(TWindow& w, const std::string& mdm, const std::string& mdx) {
    w.Dialogs.ChooseFile(mdm);
    w.Dialogs.ChooseFile(mdx);
    Find<QAction>(w.Form(), "actionFileLoadMDMMDX")->trigger();
    ASSERT_EQ(w->StatusText().toStdString(), "MDM/MDX loaded") << mdm;
}

std::string Text(QLabel* label) {
    return label->text().toStdString();
}

bool White(int r, int g, int b) {
    return r > 120 && std::abs(r - g) < 12 && std::abs(g - b) < 12;
}

} // namespace

TEST(LOD, CalculateLODFillsTheTableAndTheMeshKeepsItThroughASave) {
    TWindow w;
    TForm1& f = w.Create();
    LoadPlayerModel(w, testsupport::Fixture("mdm/v_mp34.mdm"), testsupport::Fixture("mdm/v_mp34.mdx"));
    EXPECT_EQ(Text(Find<QLabel>(f, "tLODpresence")), "absent");
    QAction* calculate = Find<QAction>(f, "actionModelMDMMDXCalculateLOD");
    ASSERT_TRUE(calculate->isEnabled());
    EXPECT_EQ(calculate->text().toStdString(), "Calculate LOD");

    // Surface 1 chosen beforehand stays chosen and shows its new kept count.
    Find<QSpinBox>(f, "seLODSurfaceNr")->setValue(1);
    calculate->trigger();
    // The animation has three frames, not 4274: frame 0 is posed, and the status says so.
    EXPECT_EQ(f.StatusText().toStdString(), "LOD calculated with frame 0: the animation has no frame 4274");
    EXPECT_EQ(Text(Find<QLabel>(f, "tLODpresence")), "calculated");
    EXPECT_EQ(f.ModelCaption(), "v_mp34.mdm*");
    const TMDM& mdm = f.Document().MDM;
    EXPECT_TRUE(mdm.HasLOD());
    const TCollapseMap& cm = f.Objects().CollapseMap;
    for (std::size_t s = 0; s < 2; ++s) {
        EXPECT_EQ(mdm.LOD[s].VertexCount, mdm.Surfaces[s].NumVerts);
        EXPECT_EQ(mdm.LOD[s].LODVertexCount, static_cast<std::uint32_t>(cm.BorderCounts[s]));
        EXPECT_EQ(mdm.Surfaces[s].MinLOD, cm.BorderCounts[s]);
    }
    QSlider* minimum = Find<QSlider>(f, "tbLODMinimum");
    const std::uint32_t kept = mdm.LOD[1].LODVertexCount;
    EXPECT_EQ(Text(Find<QLabel>(f, "tLODSurfacename")), "mp34_parts");
    EXPECT_EQ(minimum->maximum(), 1008);
    EXPECT_EQ(minimum->value(), static_cast<int>(std::max<std::uint32_t>(kept, 1)));
    EXPECT_EQ(minimum->toolTip().toStdString(), std::to_string(kept) + " of 1008 vertices");

    // Choosing surface 0 and back changes no kept count; moving the bar does.
    Find<QSpinBox>(f, "seLODSurfaceNr")->setValue(0);
    EXPECT_EQ(minimum->maximum(), 132);
    Find<QSpinBox>(f, "seLODSurfaceNr")->setValue(1);
    EXPECT_EQ(mdm.LOD[1].LODVertexCount, kept);
    minimum->setValue(700);
    EXPECT_EQ(mdm.LOD[1].LODVertexCount, 700u);
    EXPECT_EQ(minimum->toolTip().toStdString(), "700 of 1008 vertices");

    // Saved, and loaded again: the data is "present" and each surface starts at its stored kept count.
    const std::string out = w.Dir.File("reduced.mdm");
    w.Dialogs.ChooseFile(out);
    w.Dialogs.CancelFile(); // the animation is not saved
    Find<QAction>(f, "actionFileSaveAs")->trigger();
    EXPECT_EQ(f.ModelCaption(), "reduced.mdm");
    const std::vector<std::uint32_t> map = mdm.Surfaces[1].CollapseMap;
    LoadPlayerModel(w, out, testsupport::Fixture("mdm/v_mp34.mdx"));
    EXPECT_EQ(Text(Find<QLabel>(f, "tLODpresence")), "present");
    EXPECT_EQ(f.Document().MDM.Surfaces[1].CollapseMap, map);
    EXPECT_EQ(f.Document().MDM.LOD[1].LODVertexCount, 700u);
    EXPECT_EQ(f.Document().MDM.LOD[0].LODVertexCount, static_cast<std::uint32_t>(cm.BorderCounts[0]));
    EXPECT_EQ(Find<QSpinBox>(f, "seLODSurfaceNr")->value(), 0);
    EXPECT_EQ(minimum->maximum(), 132);
    // Moving the bar changes the mesh: the caption says so, once per step of the keys or the wheel and
    // once per drag, however many values the drag passes.
    EXPECT_EQ(f.ModelCaption(), "reduced.mdm");
    minimum->setValue(10);
    EXPECT_EQ(f.ModelCaption(), "reduced.mdm*");
    minimum->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(f.ModelCaption(), "reduced.mdm**");
    minimum->setSliderDown(true);
    for (int v : {20, 30, 40, 50})
        minimum->setSliderPosition(v);
    minimum->setSliderDown(false);
    EXPECT_EQ(f.Document().MDM.LOD[0].LODVertexCount, 50u);
    EXPECT_EQ(f.ModelCaption(), "reduced.mdm***");
    minimum->setSliderDown(true);
    minimum->setSliderPosition(60);
    minimum->setSliderDown(false);
    EXPECT_EQ(f.ModelCaption(), "reduced.mdm****");

    // Stored kept counts that are negative or beyond the vertex count keep every vertex.
    TMDM odd;
    ASSERT_TRUE(odd.LoadFromFile(out));
    odd.Surfaces[0].MinLOD = -5;
    odd.Surfaces[1].MinLOD = 5000;
    const std::string oddFile = w.Dir.File("odd.mdm");
    ASSERT_TRUE(odd.SaveToFile(oddFile));
    LoadPlayerModel(w, oddFile, testsupport::Fixture("mdm/v_mp34.mdx"));
    EXPECT_EQ(f.Document().MDM.LOD[0].LODVertexCount, 132u);
    EXPECT_EQ(f.Document().MDM.LOD[1].LODVertexCount, 1008u);
    EXPECT_EQ(minimum->toolTip().toStdString(), "132 of 132 vertices");
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}

TEST(LOD, AnMDSIsPosedAtItsOwnFrameAndALongCalculationCanBeStopped) {
    TWindow w;
    TForm1& f = w.Create();
    w.Dialogs.ChooseFile(testsupport::Fixture("mdm/skeleton.mds"));
    Find<QAction>(f, "actionFileLoadMDS")->trigger();
    ASSERT_EQ(f.Document().Kind, mkMDS);
    Find<QAction>(f, "actionModelMDMMDXCalculateLOD")->trigger();
    EXPECT_EQ(f.StatusText().toStdString(), "LOD calculated with frame 0: the animation has no frame 3812");
    EXPECT_EQ(CalculateLODStatusText(4274, 4274), "LOD calculated (frame 4274)");

    // Asked at once: "No" stops it, and the model is as it was.
    LoadPlayerModel(w, testsupport::Fixture("mdm/v_mp34.mdm"), testsupport::Fixture("mdm/v_mp34.mdx"));
    const std::vector<std::uint8_t> before = f.Document().MDM.SaveToMemory();
    f.LODCommands().AskAfter = std::chrono::milliseconds(0);
    w.Dialogs.Answer(TMsgResult::No);
    Find<QAction>(f, "actionModelMDMMDXCalculateLOD")->trigger();
    const auto asked = w.Dialogs.CallsOf(TKind::Message);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Text, "Calculating the level of detail is taking long.\r\nContinue?..");
    EXPECT_EQ(f.StatusText().toStdString(), "LOD calculation stopped: the model is unchanged");
    EXPECT_EQ(Text(Find<QLabel>(f, "tLODpresence")), "absent");
    EXPECT_EQ(f.Document().MDM.SaveToMemory(), before);
    EXPECT_EQ(f.ModelCaption(), "v_mp34.mdm");
    // "Yes" goes on to the end.
    w.Dialogs.Answer(TMsgResult::Yes);
    Find<QAction>(f, "actionModelMDMMDXCalculateLOD")->trigger();
    EXPECT_EQ(Text(Find<QLabel>(f, "tLODpresence")), "calculated");

    // An animation without frames gives no pose: nothing is calculated.
    f.Document().MDX.Frames.clear();
    const std::vector<std::uint8_t> calculated = f.Document().MDM.SaveToMemory();
    Find<QAction>(f, "actionModelMDMMDXCalculateLOD")->trigger();
    EXPECT_EQ(f.StatusText().toStdString(),
              "LOD not calculated: the animation has no frames to pose the model with");
    EXPECT_EQ(f.Document().MDM.SaveToMemory(), calculated);
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}

TEST(LOD, TheReducedViewDrawsLessAsTheMinimumFalls) {
    TShownWindow s;
    TForm1& f = *s.F;
    LoadPlayerModel(s.W, testsupport::Fixture("mdm/v_mp34.mdm"), testsupport::Fixture("mdm/v_mp34.mdx"));
    Find<QCheckBox>(f, "cbPlay")->setChecked(false);
    for (const char* toggle : {"actionViewShowSkeleton", "actionViewShowTags"})
        if (Find<QAction>(f, toggle)->isChecked()) Find<QAction>(f, toggle)->trigger();
    Find<QAction>(f, "actionModelMDMMDXCalculateLOD")->trigger();
    Find<QCheckBox>(f, "cbLODEnabled")->setChecked(true);
    QSlider* minimum = Find<QSlider>(f, "tbLODMinimum");
    std::vector<int> drawn;
    for (const int surface : {0, 1}) {
        Find<QSpinBox>(f, "seLODSurfaceNr")->setValue(surface);
        minimum->setValue(minimum->maximum());
    }
    // Surface 1 from all its vertices down to a handful.
    for (const int kept : {1008, 300, 60, 8}) {
        minimum->setValue(kept);
        s.DrawViewPage();
        drawn.push_back(s.Count(White));
    }
    EXPECT_GT(drawn[0], 500);
    for (std::size_t i = 1; i < drawn.size(); ++i)
        EXPECT_LT(drawn[i], drawn[i - 1]) << "kept " << i;
    // "Enabled" unticked: the full, textured mesh again.
    Find<QCheckBox>(f, "cbLODEnabled")->setChecked(false);
    s.DrawViewPage();
    EXPECT_NE(s.Count(White), drawn.back());
    EXPECT_TRUE(s.W.Dialogs.Unexpected.empty());
}

TEST(LOD, TheGroupsControlsAtRestAndAfterEachLoad) {
    TWindow w;
    TForm1& f = w.Create();
    QSpinBox* surface = Find<QSpinBox>(f, "seLODSurfaceNr");
    QSlider* minimum = Find<QSlider>(f, "tbLODMinimum");
    QCheckBox* enabled = Find<QCheckBox>(f, "cbLODEnabled");
    auto atRest = [&](const char* when) {
        EXPECT_FALSE(enabled->isChecked()) << when;
        EXPECT_EQ(surface->minimum(), -1) << when;
        EXPECT_EQ(surface->maximum(), -1) << when;
        EXPECT_EQ(surface->value(), -1) << when;
    };
    atRest("at start");
    EXPECT_EQ(Find<QGroupBox>(f, "gbLOD")->title().toStdString(), "LOD");
    EXPECT_EQ(Text(Find<QLabel>(f, "tLODpresence")), "info");
    EXPECT_EQ(Text(Find<QLabel>(f, "tLODSurfacename")), "Surfacename");
    EXPECT_EQ(enabled->text().toStdString(), "Enabled");
    EXPECT_EQ(minimum->minimum(), 1);
    EXPECT_EQ(minimum->maximum(), 100);
    EXPECT_EQ(minimum->value(), 100);
    EXPECT_EQ(minimum->pageStep(), 1);
    EXPECT_EQ(minimum->tickInterval(), 25);
    // The surface number changes with its arrows only.
    ASSERT_NE(surface->findChild<QLineEdit*>(), nullptr);
    EXPECT_TRUE(surface->findChild<QLineEdit*>()->isReadOnly());

    LoadPlayerModel(w, testsupport::Fixture("mdm/v_mp34.mdm"), testsupport::Fixture("mdm/v_mp34.mdx"));
    EXPECT_TRUE(Find<QGroupBox>(f, "gbLOD")->isEnabled());
    enabled->setChecked(true);
    // The bar stays within 1 and the surface's vertex count.
    minimum->setValue(0);
    EXPECT_EQ(minimum->value(), 1);
    minimum->setValue(5000);
    EXPECT_EQ(minimum->value(), 132);
    w.LoadMD3(testsupport::Fixture("md3/bfg.md3"));
    atRest("after an MD3 load");
    EXPECT_FALSE(Find<QGroupBox>(f, "gbLOD")->isEnabled());
    EXPECT_FALSE(Find<QAction>(f, "actionModelMDMMDXCalculateLOD")->isEnabled());
}

// The demo player model and, with the extra fixtures, a real one: "Calculate LOD" fills the table, and the
// reduced view draws less of each as its surfaces keep fewer vertices.
TEST(LOD, DemoAndRealPlayerModelsAreReduced) {
    std::vector<std::pair<std::string, std::string>> models;
#ifdef TARVEL_DEMO_GAME_DIR
    models.push_back({TARVEL_DEMO_GAME_DIR "players/demo_body.mdm", TARVEL_DEMO_GAME_DIR "players/demo.mdx"});
#endif
    const std::string extra = testsupport::ExtraFixturesDir();
    if (!extra.empty())
        models.push_back(
            {extra + "/mdm/ef_temperate_axis_soldier/body.mdm", extra + "/mdm/human_anims/swim.mdx"});
    if (models.empty()) GTEST_SKIP() << "neither the demo folder nor TARVEL_EXTRA_FIXTURES";
    TShownWindow s;
    TForm1& f = *s.F;
    for (const auto& [mesh, anim] : models) {
        LoadPlayerModel(s.W, mesh, anim);
        Find<QCheckBox>(f, "cbPlay")->setChecked(false);
        for (const char* toggle : {"actionViewShowSkeleton", "actionViewShowTags"})
            if (Find<QAction>(f, toggle)->isChecked()) Find<QAction>(f, toggle)->trigger();
        Find<QAction>(f, "actionModelMDMMDXCalculateLOD")->trigger();
        EXPECT_EQ(Text(Find<QLabel>(f, "tLODpresence")), "calculated") << mesh;
        const TMDM& mdm = f.Document().MDM;
        for (std::size_t i = 0; i < mdm.Surfaces.size(); ++i) {
            EXPECT_EQ(mdm.LOD[i].VertexCount, mdm.Surfaces[i].NumVerts) << mesh << " surface " << i;
            EXPECT_LE(mdm.LOD[i].LODVertexCount, mdm.Surfaces[i].NumVerts) << mesh << " surface " << i;
            EXPECT_EQ(static_cast<std::uint32_t>(mdm.Surfaces[i].MinLOD), mdm.LOD[i].LODVertexCount);
        }
        Find<QCheckBox>(f, "cbLODEnabled")->setChecked(true);
        auto drawn = [&](std::uint32_t percent) {
            for (int i = 0; i < static_cast<int>(mdm.Surfaces.size()); ++i) {
                Find<QSpinBox>(f, "seLODSurfaceNr")->setValue(i);
                Find<QSlider>(f, "tbLODMinimum")
                    ->setValue(
                        static_cast<int>(mdm.Surfaces[static_cast<std::size_t>(i)].NumVerts * percent / 100));
            }
            s.DrawViewPage();
            return s.Count(White);
        };
        const int full = drawn(100), half = drawn(50), little = drawn(5);
        EXPECT_GT(full, 1000) << mesh;
        EXPECT_LT(half, full) << mesh;
        EXPECT_LT(little, half) << mesh;
    }
    EXPECT_TRUE(s.W.Dialogs.Unexpected.empty());
}
