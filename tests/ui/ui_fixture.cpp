/*
 * Shared fixture for the window tests. A ModalPilot polls every 10 ms for the active modal window:
 * it records what each known kind shows, then closes it. Message windows get OK; question boxes
 * get answers from a queue, or "No" when it is empty; file dialogs get paths from a queue; the
 * history and firmware lists are copied and then confirmed. UiTest prepares a scratch folder with
 * a watch folder and a trace folder, and clears the service setting around each test. It builds
 * the main window with no pauses, a fixed port list and device watching off, and offers polling
 * waits that keep Qt's events running.
 */
#include "tests/ui/ui_fixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "engine/service_mode_setting.h"
#include "history/sqlite_history.h"
#include "link/sleeper.h"
#include "ui/firmware_overview.h"
#include "ui/history_dialog.h"
#include "ui/message_window.h"
#include "ui/report_window.h"

namespace zorvik::testing {
namespace {

// The per-user settings file, under the scratch XDG_CONFIG_HOME of ui_test_main.
QString settingsFile() { return QString::fromStdString(engine::serviceModeSettingLocation()); }

// Returns the first push button whose text matches exactly, or null when there is none.
QPushButton* buttonWithText(QWidget* dialog, const QString& text) {
  for (QPushButton* b : dialog->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

// As a person types it: to the widget that has the focus in the dialog.
void pressKey(QWidget* dialog, Qt::Key key) {
  QWidget* focus = dialog->focusWidget();
  QTest::keyClick(focus ? focus : dialog, key);
}

}  // namespace

ModalPilot::ModalPilot() {
  // The timer also fires inside a modal window's own event loop, so the pilot can answer a dialog
  // while the test's call that opened it is still blocked.
  connect(&timer_, &QTimer::timeout, this, [this] { look(); });
  timer_.start(10);
}

void ModalPilot::look() {
  QWidget* modal = QApplication::activeModalWidget();
  // Nothing to do when no modal window is active or it is hidden.
  if (!modal || !modal->isVisible()) return;
  if (auto* message = dynamic_cast<ui::MessageWindow*>(modal)) {
    // Maps a child's top-left corner into the message's coordinates and keeps the child's size.
    const auto inWindow = [message](const QWidget* w) { return QRect(w->mapTo(message, QPoint(0, 0)), w->size()); };
    const auto* icon = message->findChild<QLabel*>(roles::kMessageIcon);
    const auto* ok = message->findChild<QPushButton*>(roles::kOkButton);
    const auto* text = message->findChild<QWidget*>(roles::kMessageText);
    messages.push_back({message->text(), message->frameGeometry(), message->parentWidget()->frameGeometry(),
                        message->icon() == session::MessageIcon::Warning,
                        icon && icon->isVisible() && !icon->pixmap().isNull(), icon ? inWindow(icon) : QRect(),
                        text ? inWindow(text) : QRect(), ok ? inWindow(ok) : QRect(), message->width()});
    // The hook runs while the message is still open, before it is dismissed.
    if (duringMessage) duringMessage();
    if (keyboardOnly) pressKey(message, Qt::Key_Return);
    else message->findChild<QPushButton*>(roles::kOkButton)->click();
  } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    SeenQuestion seen{box->windowTitle(),     box->text(), {},   box->icon() == QMessageBox::Question,
                      box->informativeText(), {},          false};
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text();
    if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
    seen.plainText = box->textFormat() == Qt::PlainText;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
      // A label showing the detail text in a format other than plain marks the question as not
      // plain text.
      if (!seen.detail.isEmpty() && label->text() == seen.detail && label->textFormat() != Qt::PlainText) {
        seen.plainText = false;
      }
    }
    questions.push_back(seen);
    // Questions without a queued answer are answered "No".
    QString answer = "No";
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    QPushButton* b = buttonWithText(box, answer);
    // With the keyboard, "Yes" is Return and every other answer is Escape. Otherwise a missing
    // button rejects the box, and a real mouse click is used only when questionsClicked is set.
    if (keyboardOnly) pressKey(box, answer == "Yes" ? Qt::Key_Return : Qt::Key_Escape);
    else if (!b) box->reject();
    else if (questionsClicked) QTest::mouseClick(b, Qt::LeftButton);
    else b->click();
  } else if (auto* files_ = qobject_cast<QFileDialog*>(modal)) {
    ++fileDialogs;
    // With no path queued, the dialog is cancelled.
    if (files.empty()) {
      files_->reject();
      return;
    }
    files_->selectFile(files.front());
    // A file the dialog's model has not seen yet is taken as typed.
    if (files_->selectedFiles().isEmpty()) {
      if (auto* typed = files_->findChild<QLineEdit*>("fileNameEdit")) typed->setText(files.front());
    }
    files.pop_front();
    // The dialog is accepted through its slot called by name.
    QMetaObject::invokeMethod(files_, "accept");
  } else if (auto* history = dynamic_cast<ui::HistoryDialog*>(modal)) {
    SeenHistory seen;
    QTreeWidget* list = history->list();
    for (int c = 0; c < list->columnCount(); ++c) seen.headings << list->headerItem()->text(c);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QStringList row;
      for (int c = 0; c < list->columnCount(); ++c) row << list->topLevelItem(i)->text(c);
      seen.rows.push_back(row);
    }
    if (history->problem()->isVisible()) seen.problem = history->problem()->text();
    seen.title = history->windowTitle();
    histories.push_back(seen);
    history->findChild<QPushButton*>(roles::kOkButton)->click();
  } else if (auto* info = dynamic_cast<ui::FirmwareOverview*>(modal)) {
    SeenOverview seen;
    QTreeWidget* list = info->list();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QStringList row;
      for (int c = 0; c < list->columnCount(); ++c) row << list->topLevelItem(i)->text(c);
      seen.rows.push_back(row);
    }
    for (int c = 0; c < list->columnCount(); ++c) {
      seen.headers << list->headerItem()->text(c);
      seen.columnWidths.push_back(list->columnWidth(c));
    }
    seen.clientWidth = info->width();
    seen.viewportWidth = list->viewport()->width();
    seen.frame = info->frameGeometry();
    seen.okHasFocus = info->focusWidget() == info->findChild<QPushButton*>(roles::kOkButton);
    overviews.push_back(seen);
    info->findChild<QPushButton*>(roles::kOkButton)->click();
  }
}

void UiTest::SetUp() {
  ASSERT_TRUE(scratch.isValid());
  ASSERT_TRUE(QDir().mkpath(watchDir()));
  // Traces go under the scratch folder, so every test starts without earlier traces.
  traceDirectory = QFile::encodeName(scratch.filePath("traces")).toStdString();
  // A service code left by an earlier test would otherwise change how the window starts.
  clearInternalSetting();
  pilot = std::make_unique<ModalPilot>();
}

void UiTest::TearDown() {
  // Closing the window cancels whatever is still running; the run stops at
  // its next exchange and frees the port before the window is gone.
  window.reset();
  pilot.reset();
  // The logger is stopped only after the window is gone, so a run still going ends first.
  if (logger) logger->stop();
  logger.reset();
  clearInternalSetting();
}

void UiTest::setInternalSetting(const QString& value) {
  QDir().mkpath(QFileInfo(settingsFile()).path());
  QFile file(settingsFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Writes the value under the intern key of the General section, replacing anything the file held
  // before.
  file.write(QString("[General]\nintern=%1\n").arg(value).toUtf8());
}

void UiTest::clearInternalSetting() { QFile::remove(settingsFile()); }

void UiTest::recordWaitingUpdate(const std::string& frontEnd) const {
  // Only a start is recorded, with no end, so the row stays waiting.
  history::SqliteHistory store(QFile::encodeName(historyFile()).toStdString());
  history::UpdateStart start;
  start.startUtc = "2026-12-10T13:10:55.123Z";
  start.host = "line1";
  start.pid = 1;
  start.port = "/dev/ttyUSB0";
  start.frontEnd = frontEnd;
  store.updateStarted(start);
}

ui::MainWindow& UiTest::open(const QStringList& switches, std::vector<std::string> ports, const QString& historyPath) {
  window.reset();
  ui::MainWindowEnvironment environment;
  environment.sleeper = std::make_shared<link::NoPauses>();
  // The port list is captured by value and returned on every read.
  environment.readPorts = [ports] { return ports; };
  environment.watchDevices = false;
  environment.historyPath = QFile::encodeName(historyPath.isEmpty() ? historyFile() : historyPath).toStdString();
  environment.stationWatchDir = QFile::encodeName(watchDir()).toStdString();
  environment.traceDirectory = traceDirectory;
  environment.clock = clock;
  // The program name comes first, as the command line would give it, followed by the test's
  // switches.
  window = std::make_unique<ui::MainWindow>(QStringList{"zorvik-updater"} + switches, environment);
  window->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QTest::qWait(20);  // the first idle moment
  return *window;
}

void UiTest::startLogger(const sim::LoggerConfig& config) {
  logger = std::make_unique<sim::SimulatedLogger>(config);
  // Skips the test when no pseudo-terminal can be opened.
  if (!logger->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
}

void UiTest::click(const char* name) {
  QAbstractButton* button = child<QAbstractButton>(name);
  // Does nothing when no button of that name exists.
  if (button) QTest::mouseClick(button, Qt::LeftButton);
}

// Checks the condition first, then again every 10 ms while events run. It returns false once more
// than the timeout has passed; even with 0 the condition is checked at least once.
bool UiTest::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!condition()) {
    if (elapsed.elapsed() > timeoutMs) return false;
    QTest::qWait(10);
  }
  return true;
}

bool UiTest::handlePostedEvents() {
  // The flag is shared, so it stays valid if the wait times out and the queued call only runs
  // later.
  auto reached = std::make_shared<bool>(false);
  // The queued call runs after the events posted before it, so reaching it means those have been
  // handled.
  QMetaObject::invokeMethod(
      qApp, [reached] { *reached = true; }, Qt::QueuedConnection);
  return waitFor([&reached] { return *reached; });
}

bool UiTest::waitForIdle(int timeoutMs) {
  // Idle means the window is neither running an update nor asking a logger.
  return waitFor([this] { return !window->running() && !window->askingLogger(); }, timeoutMs);
}

QStringList UiTest::reportTexts() const {
  QStringList texts;
  // Keeps everything after the first " -> " of each line: "a -> b -> c" becomes "b -> c".
  for (const QString& line : window->reportWindow()->lines()) texts << line.section(" -> ", 1);
  return texts;
}

}  // namespace zorvik::testing
