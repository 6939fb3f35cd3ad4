// The build's layer check (cmake/CheckLayers.cmake): an include from a layer above, or of a widget or OpenGL
// header in core, fails it; the project's own sources pass.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::ShellQuoted;

namespace {

// Runs the check as a CMake script and returns its exit code, 0 for a pass. RunCommand captures
// only standard output, so 2>&1 is needed to get CMake's error messages into out. Both paths are
// quoted because they may hold spaces.
int CheckLayers(const std::string& sourceDir, const std::string& stamp, std::string& out) {
    return testsupport::RunCommand(
        std::string(TARVEL_CMAKE) + " -DSOURCE_DIR=" + ShellQuoted(sourceDir) +
            " -DSTAMP=" + ShellQuoted(stamp) + " -P " +
            ShellQuoted(std::string(TARVEL_SOURCE_DIR) + "/cmake/CheckLayers.cmake") + " 2>&1",
        &out);
}

} // namespace

TEST(Layers, AnIncludeFromALayerAboveFailsTheCheck) {
    testsupport::TempDir tmp;
    std::string out;
    // The real sources come first: if they failed, the refusals below would prove little.
    EXPECT_EQ(CheckLayers(std::string(TARVEL_SOURCE_DIR) + "/src", tmp.File("ok.stamp"), out), 0) << out;
    EXPECT_TRUE(fs::exists(tmp.File("ok.stamp")));

    struct TCase {
        const char* File;
        const char* Text;
        bool Allowed;
    };
    // Each case is a source tree of one file, whose path decides its layer. The included headers
    // are not created, so the verdict has to come from the text of the include lines.
    for (const TCase& c :
         {TCase{"models/a.h", "#include \"render/uCamera.h\"\n", false},
          TCase{"export/a.cpp", "#include \"shell/MainWindow.h\"\n", false},
          TCase{"images/a.cpp", "#include <QWidget>\n", false},
          TCase{"lod/a.cpp", "#include <GL/gl.h>\n", false},
          TCase{"render/a.cpp", "#include \"shell/Dialogs.h\"\n", false},
          TCase{"cli/a.cpp", "#include \"render/uOpenGL.h\"\n", false},
          TCase{"cli/b.cpp", "#include \"document/uModelFormats.h\"\n", true},
          TCase{"images/b.cpp", "#include <QImage>\n#include \"io/FileIO.h\"\n", true},
          TCase{"shell/a.cpp", "#include \"render/uCamera.h\"\n", true},
          // A command group sees the window only through its host.
          TCase{"shell/commands/XCommands.cpp", "#include \"shell/pages/ViewPage.h\"\n", false},
          TCase{"shell/commands/YCommands.cpp", "#include \"shell/MainWindow.h\"\n", false},
          TCase{"shell/commands/ZCommands.cpp", "#include \"shell/commands/XCommands.h\"\n", false},
          TCase{"shell/commands/XCommands.cpp",
                "#include \"shell/commands/XCommands.h\"\n#include \"shell/commands/CommandHost.h\"\n",
                true}}) {
        // A new folder for each case keeps an earlier file or stamp from deciding the result.
        testsupport::TempDir src;
        fs::create_directories(fs::path(src.File(c.File)).parent_path());
        const std::string text = c.Text;
        testsupport::WriteBytes(src.File(c.File), std::vector<std::uint8_t>(text.begin(), text.end()));
        const std::string stamp = src.File("layers.stamp");
        EXPECT_EQ(CheckLayers(src.Path(), stamp, out) == 0, c.Allowed) << c.File << "\n" << out;
        // The stamp marks a passed check, so a refused tree must not leave one.
        EXPECT_EQ(fs::exists(stamp), c.Allowed) << c.File;
        if (!c.Allowed) {
            // A non-zero exit could also mean that CMake did not run at all; the file's name in
            // the output ties the failure to the include.
            EXPECT_NE(out.find(c.File), std::string::npos) << out;
        }
    }
}
