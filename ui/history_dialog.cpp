/*
 * Builds a modal dialog with a problem line above a read-only list and an OK button at the lower
 * right. prepare retitles it from the table's source, rebuilds the columns from the table's
 * headings and the rows from its cells, and shows the problem line with the table's problem, or
 * with a note that nothing was recorded when there is neither a problem nor a row. execute runs
 * prepare, puts focus on OK and runs the modal loop.
 */
#include "ui/history_dialog.h"
#include "ui/window_language.h"
#include "session/widget_roles.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace zorvik::ui {

namespace roles = session::roles;

namespace {
QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

HistoryDialog::HistoryDialog(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(roles::kHistoryWindow);
  setWindowTitle(windowText("Update history"));

  historyList_ = new QTreeWidget(this);
  historyList_->setObjectName(roles::kHistoryList);
  historyList_->setRootIsDecorated(false);
  historyList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  historyList_->setSelectionMode(QAbstractItemView::SingleSelection);
  historyList_->setUniformRowHeights(true);
  historyList_->header()->setSectionsClickable(false);  // the order is newest first, always

  historyProblem_ = new QLabel(this);
  historyProblem_->setObjectName(roles::kHistoryProblem);
  historyProblem_->setWordWrap(true);
  historyProblem_->setVisible(false);

  okButton_ = new QPushButton(windowText("OK"), this);
  okButton_->setObjectName(roles::kOkButton);
  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(historyProblem_);
  // Stretch factor 1: the list takes all spare height and the problem line only what it needs.
  layout->addWidget(historyList_, 1);
  layout->addLayout(buttons);
  resize(760, 360);
}

void HistoryDialog::prepare(const HistoryTable& table) {
  // Which history the list is: the site's server says so in the title.
  setWindowTitle(table.source.empty() ? windowText("Update history")
                                      : windowText("Update history: %1").arg(q(table.source)));
  // The column count and headings are set anew each time, so a table with other headings replaces
  // the previous layout whole.
  historyList_->clear();
  QStringList headings;
  for (const std::string& h : table.headings) headings << q(h);
  historyList_->setColumnCount(static_cast<int>(headings.size()));
  historyList_->setHeaderLabels(headings);
  for (const auto& cells : table.rows) {
    QStringList texts;
    for (const std::string& c : cells) texts << q(c);
    new QTreeWidgetItem(historyList_, texts);
  }
  // Fitted after every row is in, so the widest cell of each column counts.
  for (int column = 0; column < historyList_->columnCount(); ++column) historyList_->resizeColumnToContents(column);
  historyProblem_->setText(q(table.problem));
  historyProblem_->setVisible(!table.problem.empty());
  // An empty table without a problem still says why the list is blank, instead of leaving the line
  // hidden.
  if (table.problem.empty() && table.rows.empty()) {
    historyProblem_->setText(windowText("No updates recorded."));
    historyProblem_->setVisible(true);
  }
}

int HistoryDialog::execute(const HistoryTable& table) {
  prepare(table);
  okButton_->setFocus();
  return exec();
}

}  // namespace zorvik::ui
