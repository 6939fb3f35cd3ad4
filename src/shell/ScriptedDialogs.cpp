#include "shell/ScriptedDialogs.h"
#include "shell/TextConvert.h"

#include <QDialog>

namespace tarvel {

void TScriptedDialogs::ChooseFile(const std::string& file, int filterIndex) {
    TAnswer a;
    a.Kind = TAnswerKind::File;
    a.Files = {file};
    a.FilterIndex = filterIndex;
    Answers_.push_back(a);
}

void TScriptedDialogs::ChooseFiles(const std::vector<std::string>& files) {
    TAnswer a;
    a.Kind = TAnswerKind::File;
    a.Files = files;
    Answers_.push_back(a);
}

void TScriptedDialogs::CancelFile() {
    TAnswer a;
    a.Kind = TAnswerKind::File;
    a.Ok = false;
    Answers_.push_back(a);
}

void TScriptedDialogs::ChooseFolder(const std::string& folder) {
    TAnswer a;
    a.Kind = TAnswerKind::Folder;
    a.Text = folder;
    Answers_.push_back(a);
}

void TScriptedDialogs::Input(const std::string& text) {
    TAnswer a;
    a.Kind = TAnswerKind::Input;
    a.Text = text;
    Answers_.push_back(a);
}

void TScriptedDialogs::CancelInput() {
    TAnswer a;
    a.Kind = TAnswerKind::Input;
    a.Ok = false;
    Answers_.push_back(a);
}

void TScriptedDialogs::Answer(TMsgResult result) {
    TAnswer a;
    a.Kind = TAnswerKind::Message;
    a.Result = result;
    Answers_.push_back(a);
}

void TScriptedDialogs::ChooseColorValue(std::uint32_t color) {
    TAnswer a;
    a.Kind = TAnswerKind::Color;
    a.Color = color;
    Answers_.push_back(a);
}

void TScriptedDialogs::CancelColor() {
    TAnswer a;
    a.Kind = TAnswerKind::Color;
    a.Ok = false;
    Answers_.push_back(a);
}

std::vector<TScriptedDialogs::TCall> TScriptedDialogs::CallsOf(TKind kind) const {
    std::vector<TCall> out;
    for (const TCall& c : Calls)
        if (c.Kind == kind) out.push_back(c);
    return out;
}

void TScriptedDialogs::Reset() {
    Calls.clear();
    Unexpected.clear();
    Answers_.clear();
}

bool TScriptedDialogs::Next(TAnswerKind kind, const TCall& call, TAnswer& answer) {
    Calls.push_back(call);
    if (Answers_.empty() || Answers_.front().Kind != kind) {
        Unexpected.push_back(call);
        return false;
    }
    answer = Answers_.front();
    Answers_.pop_front();
    return true;
}

bool TScriptedDialogs::RunFile(TFileDialog& dialog, TKind kind) {
    TCall call;
    call.Kind = kind;
    call.Title = dialog.Title;
    call.Text = dialog.FileName;
    call.Filter = dialog.Filter;
    call.DefaultExt = dialog.DefaultExt;
    call.MultiSelect = dialog.MultiSelect;
    call.OverwritePrompt = dialog.OverwritePrompt;
    TAnswer a;
    if (!Next(TAnswerKind::File, call, a) || !a.Ok || a.Files.empty()) return false;
    dialog.Files = a.Files;
    dialog.FileName = a.Files.front();
    if (a.FilterIndex > 0) dialog.FilterIndex = a.FilterIndex;
    return true;
}

bool TScriptedDialogs::ExecuteOpen(TFileDialog& dialog) {
    return RunFile(dialog, TKind::Open);
}
bool TScriptedDialogs::ExecuteSave(TFileDialog& dialog) {
    return RunFile(dialog, TKind::Save);
}

std::string TScriptedDialogs::SelectFolder(const std::string& caption) {
    TCall call;
    call.Kind = TKind::Folder;
    call.Title = caption;
    TAnswer a;
    if (!Next(TAnswerKind::Folder, call, a)) return {};
    return a.Text;
}

bool TScriptedDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    TCall call;
    call.Kind = TKind::Input;
    call.Title = caption;
    call.Text = prompt;
    TAnswer a;
    if (!Next(TAnswerKind::Input, call, a) || !a.Ok) return false;
    value = a.Text;
    return true;
}

TMsgResult TScriptedDialogs::MessageBox(const std::string& text, const std::string& caption,
                                        TMsgButtons buttons, TMsgIcon) {
    TCall call;
    call.Kind = TKind::Message;
    call.Title = caption;
    call.Text = text;
    call.Buttons = buttons;
    TAnswer a;
    if (!Next(TAnswerKind::Message, call, a))
        return buttons == TMsgButtons::Ok      ? TMsgResult::Ok
               : buttons == TMsgButtons::YesNo ? TMsgResult::No
                                               : TMsgResult::Cancel;
    return a.Result;
}

void TScriptedDialogs::ShowMessage(const std::string& text) {
    TCall call;
    call.Kind = TKind::ShowMessage;
    call.Text = text;
    Calls.push_back(call);
}

void TScriptedDialogs::ShowError(const std::string& text) {
    TCall call;
    call.Kind = TKind::Error;
    call.Text = text;
    Calls.push_back(call);
}

bool TScriptedDialogs::ChooseColor(std::uint32_t& color) {
    TCall call;
    call.Kind = TKind::Color;
    TAnswer a;
    if (!Next(TAnswerKind::Color, call, a) || !a.Ok) return false;
    color = a.Color;
    return true;
}

void TScriptedDialogs::AnswerModal(std::function<int(QDialog&)> answer) {
    TAnswer a;
    a.Kind = TAnswerKind::Modal;
    a.Modal = std::move(answer);
    Answers_.push_back(std::move(a));
}

int TScriptedDialogs::RunModal(QDialog& dialog) {
    TCall call;
    call.Kind = TKind::Modal;
    call.Title = ToUtf8(dialog.windowTitle());
    Calls.push_back(call);
    if (Answers_.empty() || Answers_.front().Kind != TAnswerKind::Modal) return dialog.exec();
    const TAnswer a = std::move(Answers_.front());
    Answers_.pop_front();
    return a.Modal ? a.Modal(dialog) : QDialog::Rejected;
}

} // namespace tarvel
