// The update history as the window keeps it: each update through the window
// writes its row, "Info" -> "History" lists the rows newest first, and a
// history that cannot be opened is reported once per update while the
// update goes on.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <stdlib.h>

#include "history/sqlite_history.h"
#include "sim/logger_for_image.h"
#include "tests/support/scoped_variable.h"
#include "tests/ui/ui_fixture.h"
#include "ui/central_status.h"
#include "ui/report_window.h"

namespace zorvik::testing {
namespace {

constexpr const char* kSuccess = "Update ZorvikB V6.26 succesfully completed.";

class HistoryTest : public UiTest {
 protected:
  // One update of the logger on `port` through the window, confirmed.
  void updateThroughWindow(const std::string& port) {
    child<QComboBox>(roles::kPortBox)->setEditText(QString::fromStdString(port));
    pilot->answers = {"Yes"};
    click(roles::kUpdateButton);
    EXPECT_FALSE(child<QAction>(roles::kStationAction)->isEnabled())
        << "no station beside an update of the window's own";
    ASSERT_TRUE(waitForIdle(60000));
    EXPECT_TRUE(child<QAction>(roles::kStationAction)->isEnabled());
  }

  std::unique_ptr<sim::SimulatedLogger> loggerWith(std::uint32_t serial) {
    sim::LoggerConfig config = sim::loggerFor(12);
    config.serialNumber = serial;
    auto l = std::make_unique<sim::SimulatedLogger>(config);
    if (!l->start()) ADD_FAILURE() << "no pseudo-terminal";
    return l;
  }
};

// The dialog's headings as a person reads them.
const QStringList kHeadings = {"Started (UTC)", "Port",      "Serial",   "Version",    "Result",
                               "Duration",      "Front end", "Operator", "Result text"};

TEST_F(HistoryTest, EachUpdateThroughTheWindowWritesARowAndHistoryListsThemNewestFirst) {
  open();
  auto first = loggerWith(100201);
  updateThroughWindow(first->devicePath());
  auto second = loggerWith(100202);
  updateThroughWindow(second->devicePath());
  ASSERT_EQ(pilot->messages.size(), 2u);
  EXPECT_EQ(pilot->messages[1].text, kSuccess);

  history::SqliteHistory store(QFile::encodeName(historyFile()).toStdString());
  const auto rows = store.rows();
  ASSERT_EQ(rows.size(), 2u);
  const std::string ports[] = {second->devicePath(), first->devicePath()};
  const std::uint32_t serials[] = {100202, 100201};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].start.frontEnd, "window");
    EXPECT_EQ(rows[i].start.port, ports[i]);
    EXPECT_EQ(rows[i].state, history::RowState::Finished);
    ASSERT_TRUE(rows[i].end.has_value());
    EXPECT_EQ(rows[i].serialNumber, serials[i]);
    EXPECT_EQ(rows[i].end->resultCode, 0);
    EXPECT_EQ(rows[i].end->resultText, kSuccess);
    EXPECT_EQ(rows[i].end->imageSha256.size(), 64u);
  }

  window->findChild<QAction*>(roles::kHistoryAction)->trigger();
  ASSERT_EQ(pilot->histories.size(), 1u);
  const SeenHistory& seen = pilot->histories[0];
  EXPECT_EQ(seen.headings, kHeadings);
  EXPECT_EQ(seen.problem, "");
  ASSERT_EQ(seen.rows.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const QStringList& cells = seen.rows[i];
    ASSERT_EQ(cells.size(), kHeadings.size());
    // The stored "2026-12-12T13:45:01.123Z" shown to the second, with a blank.
    QString started = QString::fromStdString(rows[i].start.startUtc).left(19);
    started[10] = ' ';
    EXPECT_EQ(cells[0], started);
    EXPECT_EQ(cells[1], QString::fromStdString(ports[i]));
    EXPECT_EQ(cells[2], QString::number(serials[i])) << "newest first";
    EXPECT_EQ(cells[3], QString::fromUtf8("6.26 \u2192 6.26")) << "the simulator's 6.26, then image 12";
    EXPECT_EQ(cells[4], "PASS");
    const auto seconds = rows[i].end->durationMs / 1000;  // minutes and seconds, cut to the second
    EXPECT_EQ(cells[5], QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0')));
    EXPECT_EQ(cells[6], "window");
    const std::string& who = rows[i].start.operatorName;  // the account the window ran under
    EXPECT_EQ(cells[7], who.empty() ? QString("-") : QString::fromStdString(who));
    EXPECT_EQ(cells[8], kSuccess);
  }
}

TEST_F(HistoryTest, AHistoryThatCannotBeOpenedIsReportedOncePerUpdateAndTheUpdateGoesOn) {
  // Its folder is a file: nothing can be made there.
  const QString blocker = scratch.filePath("not-a-folder");
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  open({}, {}, blocker + "/history.sqlite");
  startLogger(sim::loggerFor(12));
  const auto problemLines = [this] { return reportTexts().filter("The update history cannot be kept").size(); };
  updateThroughWindow(logger->devicePath());
  ASSERT_EQ(pilot->messages.size(), 1u);
  EXPECT_EQ(pilot->messages[0].text, kSuccess) << "the update went on";
  EXPECT_EQ(problemLines(), 1) << reportTexts();
  const QString line = reportTexts().filter("The update history cannot be kept").value(0);
  EXPECT_TRUE(line.endsWith("; the update goes on.")) << line;
  EXPECT_TRUE(line.contains(blocker)) << "names the file: " << line;
  EXPECT_EQ(logger->restarts(), 1);

  updateThroughWindow(logger->devicePath());
  EXPECT_EQ(problemLines(), 1) << "the report is cleared for each update; said once in it";
  EXPECT_EQ(logger->restarts(), 2);

  window->findChild<QAction*>(roles::kHistoryAction)->trigger();
  ASSERT_EQ(pilot->histories.size(), 1u);
  EXPECT_TRUE(pilot->histories[0].problem.startsWith("The update history cannot be read"))
      << pilot->histories[0].problem;
  EXPECT_TRUE(pilot->histories[0].rows.empty());
}

// A site's central history set for this user, on a server nobody answers
// at: the status bar says how many rows wait and why, and "History" says it
// shows the site's history and that it cannot be read, rather than quietly
// showing this PC's rows as if they were the site's.
TEST_F(HistoryTest, AServerOutOfReachIsNamedInTheStatusBarAndTheHistoryDialog) {
  recordWaitingUpdate("window");
  {
    // Read once, when the window opens.
    ScopedVariable server("ZORVIK_HISTORY_SERVER", kServerOutOfReach);
    open();
  }
  auto* status = child<QLabel>(ui::kCentralStatusLabel);
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(waitFor([&] { return status->isVisible(); })) << status->text().toStdString();
  EXPECT_EQ(status->text(), "central history: 1 waiting (cannot connect)");

  window->findChild<QAction*>(roles::kHistoryAction)->trigger();
  ASSERT_EQ(pilot->histories.size(), 1u);
  EXPECT_EQ(pilot->histories[0].title, "Update history: central history");
  EXPECT_TRUE(pilot->histories[0].problem.startsWith(
      "The site's central history cannot be read: central history 127.0.0.1:1/site: cannot connect"))
      << pilot->histories[0].problem.toStdString();
}

TEST_F(HistoryTest, WithoutAServerTheStatusLineStaysHiddenAndHistoryIsThisPcs) {
  open();
  auto* status = child<QLabel>(ui::kCentralStatusLabel);
  ASSERT_NE(status, nullptr);
  EXPECT_FALSE(status->isVisible());
  window->findChild<QAction*>(roles::kHistoryAction)->trigger();
  ASSERT_EQ(pilot->histories.size(), 1u);
  EXPECT_EQ(pilot->histories[0].title, "Update history");
}

}  // namespace
}  // namespace zorvik::testing
