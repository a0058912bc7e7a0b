#include "ui/report_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "engine/event_texts.h"
#include "engine/report_line.h"
#include "session/widget_roles.h"
#include "ui/window_geometry.h"
#include "ui/window_language.h"
#include "ui_model/window_design.h"

namespace zorvik::ui {

namespace roles = session::roles;

ReportWindow::ReportWindow(QWidget* mainWindow)
    // Owned by the main window, yet a window of its own; no title-bar
    // buttons at all, so the user cannot close it.
    : QWidget(mainWindow, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(roles::kReportWindow);
  setWindowTitle(windowText(ui_model::report_window::kCaption));
  // Shown beside the main window as it starts: the focus stays there.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFont(designedFont(ui_model::report_window::kFont));
  reportView_ = new QPlainTextEdit(this);
  reportView_->setObjectName(roles::kReportView);
  reportView_->setReadOnly(true);
  reportView_->setAccessibleName(windowText("Report"));
  reportView_->setTabChangesFocus(true);
  reportView_->installEventFilter(this);
  reportView_->setLineWrapMode(QPlainTextEdit::NoWrap);
  reportView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  reportView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(reportView_);
  resize(ui_model::report_window::kClientWidth, ui_model::report_window::kClientHeight);
  dockUnder(mainWindow);
  clear();
}

void ReportWindow::add(const QString& text) {
  const QString line = QString::fromStdString(engine::reportLineNow(text.toStdString()));
  if (isVisible()) append(line);
  else waiting_ << line;
}

void ReportWindow::append(const QString& text) {
  reportView_->appendPlainText(text);
  // The caret at the start of the last line: the box shows that line, and
  // scrolled to the left, where every line starts with its time, however
  // long the line is.
  QTextCursor last = reportView_->textCursor();
  last.movePosition(QTextCursor::End);
  last.movePosition(QTextCursor::StartOfBlock);
  reportView_->setTextCursor(last);
  reportView_->ensureCursorVisible();
}

void ReportWindow::clear() {
  waiting_.clear();
  if (!reportView_->document()->isEmpty()) reportView_->clear();
}

QStringList ReportWindow::lines() const {
  const QString text = reportView_->toPlainText();
  return (text.isEmpty() ? QStringList() : text.split('\n')) + waiting_;
}

void ReportWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  showWaiting();
}

// In one piece, as one change of the text.
void ReportWindow::showWaiting() {
  if (waiting_.isEmpty()) return;
  const QString lines = waiting_.join('\n');
  waiting_.clear();
  append(lines);
}

void ReportWindow::dockUnder(const QWidget* mainWindow) {
  const QRect outer = mainWindow->frameGeometry();
  const QSize extent = frameExtent(this, mainWindow);
  resize(outer.width() - extent.width(), height());
  placeFrame(this, outer.left(), outer.top() + outer.height());
}

void ReportWindow::followMove(const QWidget* mainWindow) {
  const QRect outer = mainWindow->frameGeometry();
  const QPoint wanted(outer.left(), outer.top() + outer.height());
  if (frameGeometry().topLeft() != wanted) placeFrame(this, wanted.x(), wanted.y());
}

void ReportWindow::closeEvent(QCloseEvent* e) { e->ignore(); }

bool ReportWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched != reportView_ || e->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, e);
  const int key = static_cast<QKeyEvent*>(e)->key();
  if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) || !parentWidget()) return QWidget::eventFilter(watched, e);
  parentWidget()->activateWindow();
  parentWidget()->raise();
  return true;
}

}  // namespace zorvik::ui
