// Every dialog and message box the main window shows goes through TDialogs, so that the commands can be
// driven by scripted answers in tests. TQtDialogs (QtDialogs.h) shows the real Qt dialogs; TScriptedDialogs
// (ScriptedDialogs.h) answers from a queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QDialog;

namespace tarvel {

// The state of one file dialog of the window. It keeps its file name between uses, as the commands rely on.
struct TFileDialog {
    std::string Title;
    // Pairs "text|mask" joined by "|", e.g. "Quake 3 model  (.MD3)|*.MD3"; a mask may list several patterns
    // separated by ";".
    std::string Filter;
    // The chosen filter, counted from 1 in the order of Filter.
    int FilterIndex = 1;
    // Appended to a typed name without extension, e.g. ".MD3" (with or without the dot).
    std::string DefaultExt;
    // The chosen file (the first one with MultiSelect); shown preselected when the dialog opens.
    std::string FileName;
    // Every chosen file (MultiSelect); otherwise FileName alone.
    std::vector<std::string> Files;
    std::string InitialDir;
    bool MultiSelect = false;
    // Save dialogs: ask before replacing an existing file.
    bool OverwritePrompt = false;
    // Open dialogs: only existing files can be chosen.
    bool FileMustExist = true;
};

// One entry per filter of a "text|mask|text|mask" filter string.
struct TFilterEntry {
    std::string Text;
    std::vector<std::string> Patterns;
};
std::vector<TFilterEntry> ParseDialogFilter(const std::string& filter);

enum class TMsgButtons { Ok, YesNo, YesNoCancel };
enum class TMsgIcon { None, Information, Question, Warning, Error };
enum class TMsgResult { Ok, Yes, No, Cancel };

class TDialogs {
  public:
    virtual ~TDialogs() = default;

    // True when the user chose a file; then FileName, Files and FilterIndex are set. Cancel leaves them
    // alone.
    virtual bool ExecuteOpen(TFileDialog& dialog) = 0;
    virtual bool ExecuteSave(TFileDialog& dialog) = 0;
    // The chosen folder, or empty when cancelled.
    virtual std::string SelectFolder(const std::string& caption) = 0;
    // One-line input; value is the initial text and receives the result. False when cancelled.
    virtual bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) = 0;
    virtual TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                                  TMsgIcon icon) = 0;
    // A plain message with the application's title and an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // The application's standard error box for a failure that reached it (file errors, conversion errors).
    virtual void ShowError(const std::string& text) = 0;
    // Colour dialog preset to color (packed 0x00BBGGRR); false when cancelled.
    virtual bool ChooseColor(std::uint32_t& color) = 0;
    // Shows one of our own dialogs modally: QDialog::Accepted or QDialog::Rejected.
    virtual int RunModal(QDialog& dialog) = 0;
};

} // namespace tarvel
