// The Qt implementation of the dialog interface.
#pragma once

#include "shell/Dialogs.h"

class QWidget;

namespace tarvel {

class TQtDialogs : public TDialogs {
  public:
    TQtDialogs() = default;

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

    // Once the program is asked to end (a termination signal), no further dialog is shown: each answers as if
    // it had been cancelled.
    static void SetEnding();
    static bool Ending();

  private:
    bool RunFileDialog(TFileDialog& dialog, bool save);
};

} // namespace tarvel
