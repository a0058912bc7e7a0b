/*
 * Shows a port check's findings in a four-column list, with a summary line below it and a Close
 * button. The caller drives the dialog. showChecking and showNoPort clear the list and only set
 * the summary. showFindings refills the list with one row per finding, in the order given, and
 * builds the summary from the same findings.
 */
#include "ui/port_check_dialog.h"
#include "ui/window_language.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "diagnostics/doctor.h"
#include "engine/failure_explanation.h"
#include "session/widget_roles.h"
#include "ui_model/port_check_text.h"

namespace zorvik::ui {

namespace roles = session::roles;

namespace {

// Takes the length explicitly, so the view need not be null-terminated.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Column indices in the same order as the header labels; kFix has no set width, so it takes what
// is left as the header's last section.
enum Column { kLevel, kCheck, kFound, kFix };

}  // namespace

PortCheckDialog::PortCheckDialog(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(roles::kCheckPortWindow);
  setWindowTitle(windowText("Check port"));

  findingsList_ = new QTreeWidget(this);
  findingsList_->setObjectName(roles::kFindingsList);
  findingsList_->setRootIsDecorated(false);
  findingsList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  findingsList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The findings and fixes are sentences: they wrap in their columns rather
  // than run out of the dialog.
  findingsList_->setWordWrap(true);
  // Wrapped rows differ in height, so each row is measured.
  findingsList_->setUniformRowHeights(false);
  findingsList_->setHeaderLabels({windowText("Level"), windowText("Check"), windowText("Found"), windowText("Fix")});
  findingsList_->header()->setSectionsClickable(false);  // the checks' own order tells the story
  findingsList_->setColumnWidth(kLevel, 70);
  findingsList_->setColumnWidth(kCheck, 100);
  findingsList_->setColumnWidth(kFound, 360);

  summaryText_ = new QLabel(this);
  summaryText_->setObjectName(roles::kSummaryText);
  summaryText_->setWordWrap(true);
  summaryText_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* close = new QPushButton(windowText("Close"), this);
  close->setObjectName(roles::kCloseButton);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QWidget::close);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(findingsList_, 1);
  layout->addWidget(summaryText_);
  layout->addLayout(buttons);
  resize(900, 380);
}

void PortCheckDialog::showChecking(const QString& port) {
  // Clearing first means rows from an earlier check never stand beside a new summary.
  findingsList_->clear();
  summaryText_->setText(shownText(ui_model::checkingText(port.toStdString())));
}

void PortCheckDialog::showNoPort() {
  findingsList_->clear();
  summaryText_->setText(diagnostics::kNoPortChosen);
}

void PortCheckDialog::showFindings(const std::vector<diagnostics::Finding>& findings) {
  findingsList_->clear();
  for (const diagnostics::Finding& f : findings) {
    auto* row = new QTreeWidgetItem(
        findingsList_, {q(diagnostics::levelName(f.level)), q(f.check), q(f.found), q(engine::inWindowWords(f.fix))});
    // The tooltips carry the full text where a cell is too narrow to show it all; the Fix tooltip
    // reuses the cell's converted text, so both read the same.
    row->setToolTip(kFound, q(f.found));
    row->setToolTip(kFix, row->text(kFix));
  }
  // The summary comes from the same findings as the rows above it.
  summaryText_->setText(q(diagnostics::summaryLine(findings)));
}

}  // namespace zorvik::ui
