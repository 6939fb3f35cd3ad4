#include "ShellTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

using namespace tarvel;
#endif

namespace shelltest {

#if defined(__SANITIZE_ADDRESS__)
TDriverAllocations::TDriverAllocations() {
    __lsan_disable();
}
TDriverAllocations::~TDriverAllocations() {
    __lsan_enable();
}
#else
TDriverAllocations::TDriverAllocations() = default;
TDriverAllocations::~TDriverAllocations() = default;
#endif

TWindow::TWindow(bool withTextures) {
    if (withTextures) fs::create_directories(Dir.File("textures/BG"));
}

TWindow::~TWindow() {
    Form_.reset();
}

void TWindow::WriteSettings(const std::string& text) const {
    WriteText(SettingsPath(), text);
}

TForm1& TWindow::Create() {
    TForm1Options options;
    options.ExeDir = ExeDir();
    options.ProgramFileName = "tarvel";
    Form_ = std::make_unique<TForm1>(Objects, Dialogs, options);
    return *Form_;
}

void TWindow::LoadMD3(const std::string& path) {
    Dialogs.ChooseFile(path);
    Find<QAction>(*Form_, "actionFileLoad")->trigger();
    ASSERT_EQ(Form_->StatusText().toStdString(), "MD3 loaded") << path;
}

void Choose(QComboBox* combo, int line) {
    combo->setCurrentIndex(line);
    emit combo->activated(line);
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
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
    for (int i = 0; i < form.PageControl->count(); ++i)
        if (form.PageControl->isTabVisible(i)) out.push_back(form.PageControl->tabText(i).toStdString());
    return out;
}

std::string CurrentPage(const TForm1& form) {
    return form.PageControl->tabText(form.PageControl->currentIndex()).toStdString();
}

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

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace shelltest
