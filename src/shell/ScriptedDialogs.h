// A dialog implementation for tests: every call is recorded, and the answers come from a queue filled
// beforehand. A call that finds no fitting answer is recorded as unexpected and behaves like a cancel.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/Dialogs.h"

namespace tarvel {

class TScriptedDialogs : public TDialogs {
  public:
    enum class TKind { Open, Save, Folder, Input, Message, ShowMessage, Error, Color, Modal };

    // What a dialog call was asked to show.
    struct TCall {
        TKind Kind = TKind::Open;
        std::string Title;      // dialog title or message caption
        std::string Text;       // message text, input prompt, or the file dialog's preset file name
        std::string Filter;     // file dialogs
        std::string DefaultExt; // file dialogs
        bool MultiSelect = false;
        bool OverwritePrompt = false;
        TMsgButtons Buttons = TMsgButtons::Ok;
    };

    std::vector<TCall> Calls;
    // Calls that found no answer of their kind (each also appears in Calls).
    std::vector<TCall> Unexpected;

    // Answers, used in order. A file answer serves open and save dialogs.
    void ChooseFile(const std::string& file, int filterIndex = 0);
    void ChooseFiles(const std::vector<std::string>& files);
    void CancelFile();
    void ChooseFolder(const std::string& folder); // empty: cancelled
    void Input(const std::string& text);
    void CancelInput();
    void Answer(TMsgResult result);
    void ChooseColorValue(std::uint32_t color);
    void CancelColor();
    // A modal dialog of ours: the answer gets the dialog (already prepared by its owner, not shown), may work
    // its controls and returns QDialog::Accepted or QDialog::Rejected. Without a queued answer of this kind
    // the dialog really runs (a test may drive it with a timer).
    void AnswerModal(std::function<int(QDialog&)> answer);

    // Answers not used yet.
    std::size_t Pending() const { return Answers_.size(); }
    // Calls of one kind.
    std::vector<TCall> CallsOf(TKind kind) const;
    void Reset();

    bool ExecuteOpen(TFileDialog& dialog) override;
    bool ExecuteSave(TFileDialog& dialog) override;
    std::string SelectFolder(const std::string& caption) override;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
    TMsgResult MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                          TMsgIcon icon) override;
    void ShowMessage(const std::string& text) override;
    void ShowError(const std::string& text) override;
    bool ChooseColor(std::uint32_t& color) override;
    int RunModal(QDialog& dialog) override;

  private:
    enum class TAnswerKind { File, Folder, Input, Message, Color, Modal };
    struct TAnswer {
        TAnswerKind Kind = TAnswerKind::File;
        bool Ok = true;
        std::vector<std::string> Files;
        int FilterIndex = 0;
        std::string Text;
        TMsgResult Result = TMsgResult::Ok;
        std::uint32_t Color = 0;
        std::function<int(QDialog&)> Modal;
    };
    std::deque<TAnswer> Answers_;

    // Pops the next answer when it is of the kind; otherwise records the call as unexpected.
    bool Next(TAnswerKind kind, const TCall& call, TAnswer& answer);
    bool RunFile(TFileDialog& dialog, TKind kind);
};

} // namespace tarvel
