// File › "Export glTF...": enabled while a model is held, writes the MD3 or the player model held (with its
// animation list) through a save dialog, says what it wrote, and a cancelled dialog writes nothing.
#include <QAction>
#include <QCheckBox>

#include <gtest/gtest.h>

#include <filesystem>

#include "ShellTestSupport.h"
#include "shell/AnimationControls.h"
#include "shell/Controls.h"
#include "support/GltfValidator.h"

using namespace tarvel;
using namespace shelltest;
namespace fs = std::filesystem;
using TKind = TScriptedDialogs::TKind;

TEST(GltfExportCommand, WritesTheModelHeld) {
    TWindow w;
    TForm1& f = w.Create();
    QAction* exportGltf = Find<QAction>(f, "actionFileExportGltf");
    EXPECT_EQ(exportGltf->text().toStdString(), "Export glTF...");
    EXPECT_FALSE(exportGltf->isEnabled());

    // An MD3 at the FPS box's rate.
    w.LoadMD3(testsupport::Fixture("md3/bfg.md3"));
    ASSERT_TRUE(exportGltf->isEnabled());
    const std::string md3Out = w.Dir.File("bfg.glb");
    w.Dialogs.ChooseFile(md3Out);
    exportGltf->trigger();
    const auto saves = w.Dialogs.CallsOf(TKind::Save);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].Title, "Export glTF");
    EXPECT_EQ(saves[0].Filter, "glTF binary (.glb)|*.glb|glTF with a .bin (.gltf)|*.gltf");
    EXPECT_EQ(saves[0].DefaultExt, ".glb");
    const std::string status = f.StatusText().toStdString();
    EXPECT_EQ(status.rfind("Exported to glTF: bfg.glb (", 0), 0u) << status;
    const testsupport::TGltfValidation v = testsupport::ValidateGltf(md3Out);
    EXPECT_TRUE(v.Valid) << v.Output;

    // A cancelled dialog writes nothing and says nothing.
    w.Dialogs.Reset();
    w.Dialogs.CancelFile();
    const std::string cancelled = w.Dir.File("cancelled.glb");
    exportGltf->trigger();
    EXPECT_FALSE(fs::exists(cancelled));
    EXPECT_EQ(f.StatusText().toStdString(), "");

    // A player model: one animation per entry of its list, and the skinning distance.
    w.Dialogs.Reset();
    w.Dialogs.ChooseFile(testsupport::Fixture("mdm/skeleton.mdm"));
    w.Dialogs.ChooseFile(testsupport::Fixture("mdm/skeleton.mdx"));
    Find<QAction>(f, "actionFileLoadMDMMDX")->trigger();
    ASSERT_EQ(f.StatusText().toStdString(), "MDM/MDX loaded");
    ASSERT_TRUE(exportGltf->isEnabled());
    f.AnimationControls->cbPlay->setChecked(true);
    const std::string playerOut = w.Dir.File("skeleton.gltf");
    w.Dialogs.ChooseFile(playerOut, 2);
    exportGltf->trigger();
    EXPECT_TRUE(f.AnimationControls->cbPlay->isChecked()); // playback goes on afterwards
    EXPECT_EQ(
        f.StatusText().toStdString(),
        "Exported to glTF: skeleton.gltf (3 frames, 2 animations, 0 textures); largest skinning distance "
        "0.000 units");
    EXPECT_TRUE(fs::exists(w.Dir.File("skeleton.bin")));
    const testsupport::TGltfValidation pv = testsupport::ValidateGltf(playerOut);
    EXPECT_TRUE(pv.Valid) << pv.Output;
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}
