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

#include <tiny_gltf.h>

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

    // An MD3 at the FPS box's rate; the dialog offers the model's name as a .glb beside it.
    w.LoadMD3(testsupport::Fixture("md3/bfg.md3"));
    ASSERT_TRUE(exportGltf->isEnabled());
    f.AnimationControls()->udFPS->SetPosition(10);
    const std::string md3Out = w.Dir.File("bfg.glb");
    w.Dialogs.ChooseFile(md3Out);
    exportGltf->trigger();
    const auto saves = w.Dialogs.CallsOf(TKind::Save);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].Title, "Export glTF");
    EXPECT_EQ(saves[0].Filter, "glTF binary (.glb)|*.glb|glTF with a .bin (.gltf)|*.gltf");
    EXPECT_EQ(saves[0].DefaultExt, ".glb");
    EXPECT_TRUE(saves[0].OverwritePrompt);
    EXPECT_EQ(saves[0].Text, f.Document().ModelDir + "bfg.glb");
    const std::string status = f.StatusText().toStdString();
    EXPECT_EQ(status.rfind("Exported to glTF: bfg.glb (", 0), 0u) << status;
    const testsupport::TGltfValidation v = testsupport::ValidateGltf(md3Out);
    EXPECT_TRUE(v.Valid) << v.Output;
    tinygltf::TinyGLTF loader;
    tinygltf::Model m;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromFile(&m, &err, &warn, md3Out)) << err;
    if (!m.animations.empty()) {
        const tinygltf::Accessor& times =
            m.accessors.at(static_cast<std::size_t>(m.animations[0].samplers[0].input));
        EXPECT_FLOAT_EQ(static_cast<float>(times.maxValues.at(0)),
                        static_cast<float>(times.count - 1) / 10.0f);
    }

    // A cancelled dialog writes nothing and says nothing.
    const auto filesBefore = std::distance(fs::directory_iterator(w.Dir.Path()), fs::directory_iterator());
    w.Dialogs.Reset();
    w.Dialogs.CancelFile();
    exportGltf->trigger();
    EXPECT_EQ(std::distance(fs::directory_iterator(w.Dir.Path()), fs::directory_iterator()), filesBefore);
    EXPECT_EQ(f.StatusText().toStdString(), "");

    // A player model: one animation per entry of its list, and the skinning distance. The text form is chosen
    // by its filter; a name typed without an extension gets the filter's.
    w.Dialogs.Reset();
    w.Dialogs.ChooseFile(testsupport::Fixture("mdm/skeleton.mdm"));
    w.Dialogs.ChooseFile(testsupport::Fixture("mdm/skeleton.mdx"));
    Find<QAction>(f, "actionFileLoadMDMMDX")->trigger();
    ASSERT_EQ(f.StatusText().toStdString(), "MDM/MDX loaded");
    ASSERT_TRUE(exportGltf->isEnabled());
    f.AnimationControls()->cbPlay->setChecked(true);
    w.Dialogs.ChooseFile(w.Dir.File("skeleton"), 2);
    exportGltf->trigger();
    EXPECT_TRUE(f.AnimationControls()->cbPlay->isChecked()); // playback goes on afterwards
    EXPECT_EQ(
        f.StatusText().toStdString(),
        "Exported to glTF: skeleton.gltf (3 frames, 2 animations, 0 textures); largest skinning distance "
        "0.000 units");
    EXPECT_TRUE(fs::exists(w.Dir.File("skeleton.bin")));
    const testsupport::TGltfValidation pv = testsupport::ValidateGltf(w.Dir.File("skeleton.gltf"));
    EXPECT_TRUE(pv.Valid) << pv.Output;
    // The next export offers the same folder and form; the model's own save dialog never saw these names.
    w.Dialogs.Reset();
    w.Dialogs.CancelFile();
    exportGltf->trigger();
    const auto again = w.Dialogs.CallsOf(TKind::Save);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Text, w.Dir.File("skeleton.gltf"));
    EXPECT_EQ(again[0].DefaultExt, ".gltf");
    EXPECT_EQ(f.FileDialogs().SaveDialog.FileName.find(".gl"), std::string::npos);
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}
