/*
 * Builds a modal dialog with a read-only tree of rows above a panel that holds an OK button at its
 * designed place. prepare clears and refills the rows from the optional file header, places the
 * outer frame and then sizes the width from the columns; execute does the same, puts focus on OK
 * and runs the modal loop. The width depends on the column widths, so the rows must be in before
 * autoSizeColumns runs.
 */
#include "ui/firmware_overview.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/event_texts.h"
#include "engine/image_row.h"
#include "session/widget_roles.h"
#include "ui/window_geometry.h"
#include "ui/window_language.h"
#include "ui_model/overview_rows.h"
#include "ui_model/window_design.h"

namespace zorvik::ui {

namespace roles = session::roles;

namespace design = ui_model::overview;

namespace {
using design::kColumnPadding;
using design::kPanelHeight;
using design::kWidthPadding;

QString q(const std::string& text) { return QString::fromStdString(text); }
}  // namespace

FirmwareOverview::FirmwareOverview(QWidget* mainWindow) : QDialog(mainWindow) {
  setObjectName(roles::kOverviewWindow);
  setWindowTitle(windowText(design::kCaption));
  setFont(designedFont(design::kFont));

  overviewList_ = new QTreeWidget(this);
  overviewList_->setObjectName(roles::kOverviewList);
  QStringList columns;
  for (const char* column : design::kColumns) columns << windowText(column);
  overviewList_->setColumnCount(static_cast<int>(columns.size()));
  overviewList_->setHeaderLabels(columns);
  overviewList_->setRootIsDecorated(false);
  overviewList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  overviewList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Clicking a heading sorts nothing, so the rows keep the order they were added in.
  overviewList_->header()->setSectionsClickable(false);
  overviewList_->header()->setStretchLastSection(false);
  // The list takes no focus, so keyboard input stays with the default OK button.
  overviewList_->setFocusPolicy(Qt::NoFocus);

  auto* panel = new QWidget(this);
  panel->setObjectName(roles::kButtonPanel);
  okButton_ = new QPushButton(windowText("OK"), panel);
  okButton_->setObjectName(roles::kOkButton);
  // As designed, or as large as a larger font needs, the panel around it.
  const QSize ok = okButton_->sizeHint().expandedTo(QSize(design::kOkButton.width, design::kOkButton.height));
  okButton_->setGeometry(design::kOkButton.x, design::kOkButton.y, ok.width(), ok.height());
  // The panel grows by exactly as much as the button outgrew its designed height; for example, a
  // designed 23 and a hint of 29 add 6 pixels.
  panel->setFixedHeight(kPanelHeight + ok.height() - design::kOkButton.height);
  okButton_->setDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(overviewList_);
  layout->addWidget(panel);
  resize(design::kClientWidth, design::kClientHeight);
}

void FirmwareOverview::addImageRow(const engine::ImageRow& row) {
  QStringList texts;
  for (const std::string& cell : ui_model::cells(row)) texts << q(cell);
  new QTreeWidgetItem(overviewList_, texts);
}

int FirmwareOverview::autoSizeColumns() {
  int sum = 0;
  for (int column = 0; column < overviewList_->columnCount(); ++column) {
    // The header's wish is read before resizeColumnToContents replaces the width, and the wider of
    // the two plus padding wins; for example, header 60, content 45 and padding 10 give 70.
    const int headerWidth = overviewList_->header()->sectionSizeHint(column);
    overviewList_->resizeColumnToContents(column);
    const int contentWidth = overviewList_->columnWidth(column);
    overviewList_->setColumnWidth(column, std::max(headerWidth, contentWidth) + kColumnPadding);
    sum += overviewList_->columnWidth(column);
  }
  // The sum of the final widths, which prepare uses as the dialog width before its padding.
  return sum;
}

void FirmwareOverview::prepare(int left, int top, int height, const std::optional<images::ImageHeader>& fileHeader) {
  // Cleared first, so a second prepare does not stack its rows onto the first ones.
  overviewList_->clear();
  for (const engine::ImageRow& row : ui_model::overviewRows(fileHeader)) addImageRow(row);
  // The frame's extra size is taken off the outer height given, so that `height` covers the title
  // bar and borders; for example, 400 outer with 30 of frame leaves 370 inside.
  const QSize extent = frameExtent(this, parentWidget());
  placeFrame(this, left, top);
  // Only after the rows are in can the columns say how wide the dialog must be.
  resize(autoSizeColumns() + kWidthPadding, height - extent.height());
}

int FirmwareOverview::execute(int left, int top, int height, const std::optional<images::ImageHeader>& fileHeader) {
  prepare(left, top, height, fileHeader);
  okButton_->setFocus();
  return exec();
}

}  // namespace zorvik::ui
