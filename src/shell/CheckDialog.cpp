/*
 * Sorts the findings of a check, shows them as rows of a tree under a summary, and reports the row
 * the user picks to the owner. ShowFindings stores the sorted list in Findings_ and writes the
 * index of a finding into its row under kFindingRole; the two selection handlers read that index
 * back to look the finding up. Rows and Findings_ must therefore change together. Messages and
 * quoted names go through MessageText before they reach a widget, and the owner's callbacks may be
 * left unset.
 */
#include "shell/CheckDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "check/uCheckFiles.h"
#include "io/FileIO.h"
#include "shell/TextConvert.h"

namespace tarvel {

namespace {

// Data role of a line: the index of its finding; none on the "No problems found" line.
constexpr int kFindingRole = Qt::UserRole + 1;

// Messages are the system's text, but they quote names from model and skin files, which are single-byte:
// text that is no UTF-8 is shown one character per byte.
QString MessageText(const std::string& s) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when the result is converted to QString, so the conversion has to
    // come before hasError is asked. A lone byte 0xE9 fails as UTF-8, and the whole text is then
    // read again as Latin-1.
    QString text = utf8(QByteArrayView(s.data(), static_cast<qsizetype>(s.size())));
    return utf8.hasError() ? FromLatin1(s) : text;
}

// Index 2 gives surface "head" when that is the name, and surface 2 when the name is empty.
std::string Named(const char* what, int index, const std::string& name) {
    return std::string(what) + " " + (name.empty() ? std::to_string(index) : "\"" + name + "\"");
}

// A count of 1 takes the singular, "1 error", while 0 gives "0 errors".
std::string Counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A value that matches no case gets the information icon too.
QStyle::StandardPixmap SeverityIcon(TCheckSeverity severity) {
    switch (severity) {
    case TCheckSeverity::Error:
        return QStyle::SP_MessageBoxCritical;
    case TCheckSeverity::Warning:
        return QStyle::SP_MessageBoxWarning;
    case TCheckSeverity::Info:
    case TCheckSeverity::None:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

// An index below 0 means that the part does not apply, while 0 is a valid index; lines count from
// 1. Surface 0 named head at frame 12 gives: surface "head", frame 12. The result is empty when
// nothing applies.
std::string FindingPlaceText(const TFinding& f, bool fileName) {
    std::vector<std::string> parts;
    if (fileName) {
        // Entry takes the place of File when it is set.
        const std::string file = ExtractFileName(f.Entry.empty() ? f.File : f.Entry);
        if (!file.empty()) parts.push_back(file);
    }
    if (f.Surface >= 0) parts.push_back(Named("surface", f.Surface, f.SurfaceName));
    if (f.Tag >= 0) parts.push_back(Named("tag", f.Tag, f.TagName));
    if (f.Frame >= 0) parts.push_back("frame " + std::to_string(f.Frame));
    if (f.Bone >= 0) parts.push_back(Named("bone", f.Bone, f.BoneName));
    if (f.Line > 0) parts.push_back("line " + std::to_string(f.Line));
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : ", ") + p;
    return text;
}

TdlgCheck::TdlgCheck(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgCheck"));
    setWindowTitle(QStringLiteral("Check Model"));
    setModal(false);
    resize(900, 400);

    lSummary = new QLabel(this);
    lSummary->setObjectName(QStringLiteral("lSummary"));
    lSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    tvFindings = new QTreeWidget(this);
    tvFindings->setObjectName(QStringLiteral("tvFindings"));
    tvFindings->setColumnCount(4);
    tvFindings->setHeaderLabels({QStringLiteral("Severity"), QStringLiteral("Rule"), QStringLiteral("Where"),
                                 QStringLiteral("Message")});
    tvFindings->setRootIsDecorated(false);
    tvFindings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvFindings->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvFindings->setSelectionMode(QAbstractItemView::SingleSelection);
    tvFindings->setAllColumnsShowFocus(true);
    tvFindings->setUniformRowHeights(true);
    tvFindings->header()->setStretchLastSection(true);

    lMessage = new QLabel(this);
    lMessage->setObjectName(QStringLiteral("lMessage"));
    lMessage->setWordWrap(true);
    lMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for three lines keeps the layout still while the current line changes between short
    // messages.
    lMessage->setMinimumHeight(3 * lMessage->fontMetrics().lineSpacing());
    lMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    bCheckAgain = new QPushButton(QStringLiteral("Check Again"), this);
    bCheckAgain->setObjectName(QStringLiteral("bCheckAgain"));
    bClose = new QPushButton(QStringLiteral("Close"), this);
    bClose->setObjectName(QStringLiteral("bClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bCheckAgain);
    buttons->addStretch(1);
    buttons->addWidget(bClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lSummary);
    layout->addWidget(tvFindings, 1);
    layout->addWidget(lMessage);
    layout->addLayout(buttons);

    connect(bClose, &QPushButton::clicked, this, &QDialog::close);
    connect(bCheckAgain, &QPushButton::clicked, this, [this] {
        if (CheckAgain) CheckAgain();
    });
    // The current line's message in full, with its rule's title.
    connect(tvFindings, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
                const QVariant index = item ? item->data(ColSeverity, kFindingRole) : QVariant();
                // A missing index becomes -1 and, as size_t, the largest value, so it can never
                // pass for a position in Findings_. item is null when the list has no current
                // line.
                const auto i = static_cast<std::size_t>(index.isValid() ? index.toInt() : -1);
                if (!index.isValid() || i >= Findings_.size()) {
                    lMessage->clear();
                    return;
                }
                const TFinding& f = Findings_[i];
                const TCheckRule* rule = FindCheckRule(f.Rule);
                lMessage->setText(
                    MessageText(f.Message) +
                    (rule ? QStringLiteral("\n(") + QString::fromLatin1(rule->Title) + QStringLiteral(")")
                          : QString()));
            });
    // A line the user selects (the current line the list takes with the focus is no choice).
    connect(tvFindings, &QTreeWidget::itemSelectionChanged, this, [this] {
        // The signal also comes when the selection is cleared, which leaves nothing to report.
        const QList<QTreeWidgetItem*> chosen = tvFindings->selectedItems();
        if (chosen.isEmpty() || !FindingChosen) return;
        const QVariant index = chosen.front()->data(ColSeverity, kFindingRole);
        if (!index.isValid()) return;
        const auto i = static_cast<std::size_t>(index.toInt());
        // The owner may check again from here; the finding is copied first.
        if (i < Findings_.size()) FindingChosen(TFinding(Findings_[i]));
    });
}

void TdlgCheck::ShowFindings(std::vector<TFinding> findings, const TEngineProfile& profile,
                             const std::string& subject) {
    // Errors first, then warnings, then infos; the check's order within each.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const TFinding& a, const TFinding& b) { return a.Severity > b.Severity; });
    // Stored before the rows are built, because a row's index refers to the sorted order.
    Findings_ = std::move(findings);
    const std::string engine = profile.DisplayName;

    // A report over two files (a mesh and its animation) names the file of each finding.
    bool twoFiles = false;
    // Comparing with the first finding is enough: if two findings differ, at least one of them
    // differs from the first. An empty list skips the loop, so front is not called on it.
    for (const TFinding& f : Findings_)
        twoFiles = twoFiles || f.File != Findings_.front().File || f.Entry != Findings_.front().Entry;

    tvFindings->clear();
    QList<QTreeWidgetItem*> lines;
    for (std::size_t i = 0; i < Findings_.size(); ++i) {
        const TFinding& f = Findings_[i];
        auto* line = new QTreeWidgetItem;
        line->setIcon(ColSeverity, style()->standardIcon(SeverityIcon(f.Severity)));
        line->setText(ColSeverity, QString::fromLatin1(SeverityName(f.Severity)));
        line->setData(ColSeverity, kFindingRole, static_cast<int>(i));
        line->setText(ColRule, QString::fromLatin1(f.Rule));
        if (const TCheckRule* rule = FindCheckRule(f.Rule))
            line->setToolTip(ColRule, QString::fromLatin1(rule->Title));
        // The place text quotes names too, so it is decoded like the message.
        line->setText(ColWhere, MessageText(FindingPlaceText(f, twoFiles)));
        line->setText(ColMessage, MessageText(f.Message));
        line->setToolTip(ColMessage, line->text(ColMessage));
        lines << line;
    }
    // This line gets no index, so both selection handlers treat it as no finding.
    if (Findings_.empty()) {
        auto* line = new QTreeWidgetItem;
        line->setIcon(ColSeverity, style()->standardIcon(QStyle::SP_MessageBoxInformation));
        line->setText(ColSeverity,
                      QStringLiteral("No problems found (") + FromUtf8(engine) + QStringLiteral(")"));
        lines << line;
    }
    tvFindings->addTopLevelItems(lines);
    // Spanning takes effect once the item belongs to a tree, so it follows the insertion.
    if (Findings_.empty()) lines.front()->setFirstColumnSpanned(true);
    // The message column is left out because it stretches as the last section.
    for (int c : {ColSeverity, ColRule, ColWhere})
        tvFindings->resizeColumnToContents(c);

    // One error and two infos read "1 error, 0 warnings, 2 infos", between the subject and the
    // engine.
    const TCheckCounts counts = CountFindings(Findings_);
    const std::string total = Findings_.empty() ? std::string("No problems found")
                                                : Counted(counts.Errors, "error", "errors") + ", " +
                                                      Counted(counts.Warnings, "warning", "warnings") + ", " +
                                                      Counted(counts.Infos, "info", "infos");
    lSummary->setText(MessageText(subject + ": " + total + " (" + engine + ")"));
}

void TdlgCheck::ShowNoModel() {
    // Emptied before the rows go, so that a handler called meanwhile finds no index in range.
    Findings_.clear();
    tvFindings->clear();
    lMessage->clear();
    lSummary->setText(QStringLiteral("No model is held"));
}

} // namespace tarvel
