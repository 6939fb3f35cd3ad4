/*
 * Builds the shell tests' main window in a temporary program folder and drives it the way a user
 * would. Dialog answers are queued in Dialogs before the action that opens the dialog, and
 * settings are written before Create() builds the form. TShownWindow adds real drawing: a hook run
 * before each buffer swap copies the frame into Rgb and raises Frames, which DrawViewPage waits on
 * and Count and At read. The free functions send widget input, read widget state and make the
 * files and archives the tests start from.
 */
#include "ShellTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QTreeWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <zip.h>

#include "render/uGLView.h"
#include "shell/PK3Browser.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

using namespace tarvel;
#endif

namespace shelltest {

#if defined(__SANITIZE_ADDRESS__)
TDriverAllocations::TDriverAllocations() {
    // LeakSanitizer counts disable and enable calls per thread, so these objects may nest but must
    // end on the thread that made them.
    __lsan_disable();
}
TDriverAllocations::~TDriverAllocations() {
    __lsan_enable();
}
#else
TDriverAllocations::TDriverAllocations() = default;
TDriverAllocations::~TDriverAllocations() = default;
#endif

// Without textures/BG the form reports a wrong installation and sets HaltCode to 1, which tests
// passing false rely on.
TWindow::TWindow(bool withTextures) {
    if (withTextures) fs::create_directories(Dir.File("textures/BG"));
}

TWindow::~TWindow() {
    // The form was built on Objects and Dialogs, so it must go before them.
    Form_.reset();
}

void TWindow::WriteSettings(const std::string& text) const {
    WriteText(SettingsPath(), text);
}

// Works on a copy, so an empty Options.ExeDir stays empty. A second call replaces the form, and
// references from the first one then dangle.
TForm1& TWindow::Create() {
    TForm1Options options = Options;
    if (options.ExeDir.empty()) options.ExeDir = ExeDir();
    Form_ = std::make_unique<TForm1>(Objects, Dialogs, options);
    return *Form_;
}

void TWindow::LoadMD3(const std::string& path) {
    Dialogs.ChooseFile(path);
    Find<QAction>(*Form_, "actionFileLoad")->trigger();
    ASSERT_EQ(Form_->StatusText().toStdString(), "MD3 loaded") << path;
}

TShownWindow::TShownWindow(const std::string& settings,
                           const std::function<void(const std::string& exeDir)>& prepare,
                           const std::vector<std::string>& files) {
    if (prepare) prepare(W.ExeDir());
    W.Options.Files = files;
    if (!settings.empty())
        W.WriteSettings(settings);
    else
        W.Dialogs.ChooseFolder(""); // no game folder: the first showing asks once
    F = &W.Create();
    // Set before show() so that the first frame is counted too.
    F->Objects().GLContext.BeforeSwap = [this] {
        ++Frames;
        Width = F->Objects().GLContext.ViewWidth;
        Height = F->Objects().GLContext.ViewHeight;
        Rgb.assign(static_cast<std::size_t>(Width * Height * 3), 0);
        // The hook runs before the swap, while the back buffer still holds the finished frame.
        glReadBuffer(GL_BACK);
        // With the default alignment of 4, a 5-pixel row of 15 bytes would be padded to 16 and the
        // read would run past Rgb.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, Rgb.data());
    };
    F->show();
    Wait([this] { return F->Objects().GLContext.IsActive(); });
}

TShownWindow::~TShownWindow() {
    // The hook captures this, so it is removed before closing can draw again.
    F->Objects().GLContext.BeforeSwap = nullptr;
    F->close();
}

// Running out of time is not reported: the caller has to check the result itself.
void TShownWindow::Wait(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void TShownWindow::DrawViewPage() {
    // Taken before the redraw or page change, so a frame drawn during that call still counts.
    // Selecting the page that is already current changes nothing, hence the explicit Redraw.
    const int before = Frames;
    if (F->PageControl()->currentWidget() == Find<QWidget>(*F, "tabView"))
        F->Redraw();
    else
        F->PageControl()->setCurrentWidget(Find<QWidget>(*F, "tabView"));
    Wait([&] { return Frames > before; });
}

int TShownWindow::Count(const std::function<bool(int, int, int)>& pred) const {
    int n = 0;
    for (std::size_t i = 0; i + 2 < Rgb.size(); i += 3)
        if (pred(Rgb[i], Rgb[i + 1], Rgb[i + 2])) ++n;
    return n;
}

// With Width 100, the pixel (3, 2) starts at byte (2 * 100 + 3) * 3 = 609. Coordinates outside the
// frame, or any before the first frame, give {-1, -1, -1}.
std::array<int, 3> TShownWindow::At(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)) * 3;
    if (x < 0 || y < 0 || x >= Width || y >= Height || i + 2 >= Rgb.size()) return {-1, -1, -1};
    return {Rgb[i], Rgb[i + 1], Rgb[i + 2]};
}

tarvel::TGLView* FindView() {
    for (QWindow* w : QGuiApplication::allWindows())
        if (auto* v = dynamic_cast<tarvel::TGLView*>(w)) return v;
    return nullptr;
}

void MakeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    fs::create_directories(fs::path(path).parent_path());
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
        // entries must stay unchanged until then.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
    }
    ASSERT_EQ(zip_close(z), 0);
}

std::string FileText(const std::string& path) {
    const auto bytes = testsupport::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The answer runs later, when the dialog opens, so name and result are captured by value. A name
// that is not in the tree cancels the dialog; of several matches the first is taken.
std::function<int(QDialog&)> PickEntry(const QString& name, int result) {
    return [name, result](QDialog& d) {
        auto& dlg = dynamic_cast<tarvel::TdlgPK3&>(d);
        const auto items = dlg.tvPK3->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        if (items.isEmpty()) return static_cast<int>(QDialog::Rejected);
        dlg.tvPK3->setCurrentItem(items.first());
        return result;
    };
}

void Choose(QComboBox* combo, int line) {
    combo->setCurrentIndex(line);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by hand,
    // even if the line was already current.
    emit combo->activated(line);
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // Key code 0 leaves only the text to carry the character.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void PressEnter(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

std::vector<std::string> Lines(const QComboBox* combo) {
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i)
        out.push_back(combo->itemText(i).toStdString());
    return out;
}

std::vector<std::string> VisiblePages(const TForm1& form) {
    std::vector<std::string> out;
    for (int i = 0; i < form.PageControl()->count(); ++i)
        if (form.PageControl()->isTabVisible(i)) out.push_back(form.PageControl()->tabText(i).toStdString());
    return out;
}

std::string CurrentPage(const TForm1& form) {
    return form.PageControl()->tabText(form.PageControl()->currentIndex()).toStdString();
}

// The archive is 4 signature bytes and 18 zero bytes, 22 in all. The returned path ends in a
// slash.
std::string MakeGameFolder(const std::string& root, const std::string& name) {
    const std::string game = root + "/" + name + "/";
    fs::create_directories(game + "etmain");
    // An empty archive: just the end-of-central-directory record.
    WriteText(game + "etmain/pak0.pk3", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    return game;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace shelltest
