// A main window under test: its own program folder (with "textures" unless asked otherwise), scripted dialogs
// and the run-long model objects.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/ScriptedDialogs.h"
#include "shell/AnimationControls.h"
#include "shell/MainWindow.h"
#include "shell/commands/MD3EditCommands.h"
#include "shell/pages/AnimationPage.h"
#include "shell/pages/BonesPage.h"
#include "shell/pages/GeneralPage.h"
#include "shell/pages/HelpPage.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/pages/TagsPage.h"
#include "shell/pages/ViewPage.h"
#include "support/TestSupport.h"

using namespace tarvel;

class QComboBox;
class QDialog;
class QWidget;

namespace shelltest {

// Mesa's llvmpipe allocates a few bytes from its generated code and never frees them (a plain window drawing
// one triangle shows the same); the stack ends in that code, so no suppression by library can name it. While
// an object of this type lives, allocations are not leak-checked: tests that draw hold one from before the
// view is set up until it is gone (the core tests check the drawing-free code).
struct TDriverAllocations {
    TDriverAllocations();
    ~TDriverAllocations();
    TDriverAllocations(const TDriverAllocations&) = delete;
    TDriverAllocations& operator=(const TDriverAllocations&) = delete;
};

class TWindow {
  public:
    // Prepares the program folder; Create() builds the window.
    explicit TWindow(bool withTextures = true);
    ~TWindow();

    std::string ExeDir() const { return Dir.Path() + "/"; }
    std::string SettingsPath() const { return ExeDir() + "tarvel.ini"; }
    void WriteSettings(const std::string& text) const;

    TForm1& Create();
    TForm1& Form() { return *Form_; }
    TForm1* operator->() { return Form_.get(); }

    // Loads an MD3 through "&Load MD3 From File..." and checks that it worked.
    void LoadMD3(const std::string& path);

    testsupport::TempDir Dir;
    TScriptedDialogs Dialogs;
    TRunLongObjects Objects;
    // The window's start-up options; an empty ExeDir is the program folder above.
    TForm1Options Options;

  private:
    std::unique_ptr<TForm1> Form_;
};

// A shown window whose presented frames are counted and read back (RGB rows, bottom row first). settings:
// the settings file's text; without it the first showing asks for a game folder once and gets none.
struct TShownWindow {
    std::optional<TDriverAllocations> Driver{std::in_place};
    TWindow W;
    TForm1* F = nullptr;
    int Frames = 0;
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;

    // prepare runs on the program folder before the window is built; files: the command line's files.
    explicit TShownWindow(const std::string& settings = "",
                          const std::function<void(const std::string& exeDir)>& prepare = {},
                          const std::vector<std::string>& files = {});
    ~TShownWindow();
    // Processes events until done() or timeoutMs passed.
    static void Wait(const std::function<bool()>& done, int timeoutMs = 10000);
    // Shows the View page and waits for a frame drawn after now.
    void DrawViewPage();
    int Count(const std::function<bool(int, int, int)>& pred) const;
    // The pixel at (x, y) counted from the bottom left: r, g, b.
    std::array<int, 3> At(int x, int y) const;
};

// The view window inside the main window.
tarvel::TGLView* FindView();

// A control, action or menu of the window, found by its object name (its name in the window's vocabulary), so
// that a test does not depend on which page or command group holds it. A missing name fails the test.
template <typename T> T* Find(const QObject& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found) throw std::runtime_error(std::string("no control named ") + name);
    return found;
}

// A user choosing line i of a drop-down list.
void Choose(QComboBox* combo, int line);
// A user typing into a widget that takes text, and pressing Enter.
void TypeText(QWidget* widget, const QString& text);
void PressEnter(QWidget* widget);

// Lines of a drop-down list.
std::vector<std::string> Lines(const QComboBox* combo);
// The visible page titles, in order.
std::vector<std::string> VisiblePages(const TForm1& form);
std::string CurrentPage(const TForm1& form);

// A game folder: <root>/<name>/etmain/pak0.pk3, an empty archive.
std::string MakeGameFolder(const std::string& root, const std::string& name = "Game");

// Writes a ZIP archive from (name, content) pairs.
void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries);
std::string FileText(const std::string& path);

// The PK3 browser's answer: the user selects the node of that file name and presses OK (or Cancel).
std::function<int(QDialog&)> PickEntry(const QString& name, int result = 1);

// Writes bytes to a file.
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

} // namespace shelltest
