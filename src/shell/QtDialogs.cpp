#include "shell/QtDialogs.h"
#include "shell/TextConvert.h"

#include <QDialog>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace tarvel {

namespace {

bool EndingFlag = false;

QWidget* DialogParent() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    return w;
}

// Qt's filter form: "text (patterns)". The text keeps its own wording; the patterns follow in parentheses.
QStringList QtFilters(const std::string& filter) {
    QStringList out;
    for (const TFilterEntry& e : ParseDialogFilter(filter)) {
        QStringList patterns;
        for (const std::string& p : e.Patterns)
            patterns << FromUtf8(p);
        out << FromUtf8(e.Text) + " (" + patterns.join(' ') + ")";
    }
    return out;
}

} // namespace

void TQtDialogs::SetEnding() {
    EndingFlag = true;
}
bool TQtDialogs::Ending() {
    return EndingFlag;
}

bool TQtDialogs::RunFileDialog(TFileDialog& dialog, bool save) {
    if (EndingFlag) return false;
    QFileDialog dlg(DialogParent(), FromUtf8(dialog.Title));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else if (dialog.MultiSelect)
        dlg.setFileMode(QFileDialog::ExistingFiles);
    else
        dlg.setFileMode(dialog.FileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (save && !dialog.OverwritePrompt) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = QtFilters(dialog.Filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        const int idx =
            dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size() ? dialog.FilterIndex : 1;
        dlg.selectNameFilter(filters[idx - 1]);
    }
    QString ext = FromUtf8(dialog.DefaultExt);
    if (ext.startsWith('.')) ext.remove(0, 1);
    if (!ext.isEmpty()) {
        dlg.setDefaultSuffix(ext);
        // A save dialog of several forms: a typed name gets the chosen filter's extension ("*.gltf" gives
        // "gltf"), so the file is what the filter promised.
        if (save && filters.size() > 1) {
            QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& filter) {
                const qsizetype open = filter.lastIndexOf('(');
                const QString first = filter.mid(open + 1).section(' ', 0, 0).remove(')');
                if (open >= 0 && first.startsWith(QStringLiteral("*.")) && !first.mid(2).contains('*'))
                    dlg.setDefaultSuffix(first.mid(2));
            });
        }
    }
    if (!dialog.InitialDir.empty()) dlg.setDirectory(FromUtf8(dialog.InitialDir));
    if (!dialog.FileName.empty()) {
        const QFileInfo fi(FromUtf8(dialog.FileName));
        if (fi.dir().exists()) dlg.setDirectory(fi.dir());
        dlg.selectFile(fi.fileName());
    }
    if (dlg.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty()) return false;
    dialog.Files.clear();
    for (const QString& f : chosen)
        dialog.Files.push_back(ToUtf8(f));
    dialog.FileName = dialog.Files.front();
    const qsizetype idx = filters.indexOf(dlg.selectedNameFilter());
    dialog.FilterIndex = idx >= 0 ? static_cast<int>(idx) + 1 : 1;
    return true;
}

bool TQtDialogs::ExecuteOpen(TFileDialog& dialog) {
    return RunFileDialog(dialog, false);
}
bool TQtDialogs::ExecuteSave(TFileDialog& dialog) {
    return RunFileDialog(dialog, true);
}

std::string TQtDialogs::SelectFolder(const std::string& caption) {
    if (EndingFlag) return {};
    return ToUtf8(QFileDialog::getExistingDirectory(DialogParent(), FromUtf8(caption)));
}

bool TQtDialogs::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    if (EndingFlag) return false;
    bool ok = false;
    const QString text = QInputDialog::getText(DialogParent(), FromUtf8(caption), FromUtf8(prompt),
                                               QLineEdit::Normal, FromUtf8(value), &ok);
    if (ok) value = ToUtf8(text);
    return ok;
}

TMsgResult TQtDialogs::MessageBox(const std::string& text, const std::string& caption, TMsgButtons buttons,
                                  TMsgIcon icon) {
    const TMsgResult cancelled = buttons == TMsgButtons::Ok      ? TMsgResult::Ok
                                 : buttons == TMsgButtons::YesNo ? TMsgResult::No
                                                                 : TMsgResult::Cancel;
    if (EndingFlag) return cancelled;
    QMessageBox box(DialogParent());
    box.setWindowTitle(FromUtf8(caption));
    box.setText(FromUtf8(text));
    switch (icon) {
    case TMsgIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case TMsgIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case TMsgIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case TMsgIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case TMsgIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    }
    switch (buttons) {
    case TMsgButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case TMsgButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    case TMsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return TMsgResult::Ok;
    case QMessageBox::Yes:
        return TMsgResult::Yes;
    case QMessageBox::No:
        return TMsgResult::No;
    case QMessageBox::Cancel:
        return TMsgResult::Cancel;
    default:
        return cancelled;
    }
}

void TQtDialogs::ShowMessage(const std::string& text) {
    MessageBox(text, ToUtf8(QApplication::applicationName()), TMsgButtons::Ok, TMsgIcon::None);
}

void TQtDialogs::ShowError(const std::string& text) {
    MessageBox(text, ToUtf8(QApplication::applicationName()), TMsgButtons::Ok, TMsgIcon::Error);
}

bool TQtDialogs::ChooseColor(std::uint32_t& color) {
    if (EndingFlag) return false;
    const QColor initial(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                         static_cast<int>((color >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(initial, DialogParent());
    if (!c.isValid()) return false;
    color = static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
            (static_cast<std::uint32_t>(c.blue()) << 16);
    return true;
}

int TQtDialogs::RunModal(QDialog& dialog) {
    if (EndingFlag) return QDialog::Rejected;
    return dialog.exec();
}

} // namespace tarvel
