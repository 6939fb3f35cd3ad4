// The report of Tools › "Check Model": what the check found in the model held, one line per finding (its
// severity's icon and name, the rule, where in the model, the message), errors first, under a summary line
// that names the model and the engine it was checked against, and the current line's message in full below.
// The dialog is not modal, so that the user can edit the model with the report open: choosing a line asks the
// owner to show its place (FindingChosen), and "Check Again" asks it to check the model held now
// (CheckAgain). It knows neither the window nor the check.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "check/uModelCheck.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace tarvel {

// Where a finding lies, as the report's "Where" column says it: the file's name (with fileName), then
// surface "name", tag "name", frame N, bone "name" and line N where they apply (an empty name: the index).
std::string FindingPlaceText(const TFinding& finding, bool fileName);

class TdlgCheck : public QDialog {
    Q_OBJECT
  public:
    // The list's columns.
    static constexpr int ColSeverity = 0;
    static constexpr int ColRule = 1;
    static constexpr int ColWhere = 2;
    static constexpr int ColMessage = 3;

    explicit TdlgCheck(QWidget* parent = nullptr);

    // The findings of a check of subject (the model's name) against profile; without findings the list holds
    // the one line "No problems found (<engine>)".
    void ShowFindings(std::vector<TFinding> findings, const TEngineProfile& profile,
                      const std::string& subject);
    // Nothing to check: the list emptied, the summary saying so.
    void ShowNoModel();
    // The findings in the order of the list's lines.
    const std::vector<TFinding>& Findings() const { return Findings_; }

    // Set by the owner: a line of a finding was chosen; "Check Again" was pressed.
    std::function<void(const TFinding&)> FindingChosen;
    std::function<void()> CheckAgain;

    QLabel* lSummary = nullptr;
    QTreeWidget* tvFindings = nullptr;
    // The current line's message in full.
    QLabel* lMessage = nullptr;
    QPushButton* bCheckAgain = nullptr;
    QPushButton* bClose = nullptr;

  private:
    std::vector<TFinding> Findings_;
};

} // namespace tarvel
