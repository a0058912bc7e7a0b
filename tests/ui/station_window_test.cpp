// The station view as an operator uses it: opened from the menu, loggers
// plugged in (a link made in its folder of port links) one after another,
// one pulled out (its link removed) in the middle of its update, tiles and
// counters read off the window, and the window closed during an update.
// Real runs behind it, against simulated loggers on pseudo-terminals.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QScopeGuard>
#include <QTranslator>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <stdlib.h>

#include "engine/event_texts.h"
#include "history/sqlite_history.h"
#include "images/catalogue.h"
#include "images/version_text.h"
#include "link/serial_port.h"
#include "sim/logger_for_image.h"
#include "tests/ui/accessible_tree.h"
#include "tests/support/scoped_variable.h"
#include "tests/ui/ui_fixture.h"
#include "ui/central_status.h"
#include "ui/station_window.h"
#include "ui/window_language.h"
#include "tests/support/logger_requests.h"

namespace zorvik::testing {
namespace {

// Fixture for the station window. It opens the station from the main window and answers its
// question. It plugs simulated loggers in by making links to their pseudo-terminals in the watch
// folder, and reads a tile's labels, result colour and progress bar. Each logger is owned by the
// fixture until it ends. The station is held as a QPointer, so it turns null once the window is
// deleted, and several waits end on exactly that.
class StationWindowTest : public UiTest {
 protected:
  // "Info" -> "Station", as the operator opens it, answering its question.
  ui::StationWindow* openStation(const QStringList& switches = {}, const QString& answer = "Yes") {
    // The answer is queued before the action fires, so the pilot gives it to the next question box
    // it meets; with an empty queue the pilot would answer "No".
    open(switches);
    pilot->answers.push_back(answer);
    window->findChild<QAction*>(roles::kStationAction)->trigger();
    // The station is looked up among the main window's children. When it is missing, a failure is
    // added and null is returned, and every test stops at that.
    station = window->findChild<ui::StationWindow*>();
    if (!station) ADD_FAILURE() << "no station window";
    else EXPECT_TRUE(station->isVisible());
    // A logger plugged in before the station has looked at its folder is
    // one found at the start; the tests plug theirs in after that.
    if (station && answer == "Yes") {
      // This waits only after "Yes": a declined start closes the window. If the window goes
      // anyway, the isNull check ends the wait instead of letting it time out. Text appearing in
      // the watching label marks that the station has looked at its folder.
      EXPECT_TRUE(waitFor([&] { return station.isNull() || !counter(roles::station::kWatchingLabel).isEmpty(); }));
    }
    return station;
  }

  sim::SimulatedLogger& plug(const sim::LoggerConfig& config, const QString& link) {
    // The logger is owned through a unique_ptr inside the vector, so the reference returned stays
    // valid while more loggers are plugged in after it.
    loggers.push_back(std::make_unique<sim::SimulatedLogger>(config));
    if (!loggers.back()->start()) ADD_FAILURE() << "no pseudo-terminal";
    // The link points at the pseudo-terminal, and the link's name is what the tile shows as its
    // port. A failed link fails the test, but the logger is still returned.
    EXPECT_TRUE(QFile::link(QString::fromStdString(loggers.back()->devicePath()), watchDir() + "/" + link));
    return *loggers.back();
  }
  // Only the link is removed; the simulated logger and its pseudo-terminal stay as they are, so
  // the station sees the port vanish from its folder.
  void unplug(const QString& link) { EXPECT_TRUE(QFile::remove(watchDir() + "/" + link)); }

  // A label's text as it reads (without the places where a long name may break).
  QString label(const QString& link, const char* name) {
    // Returns an empty string when the station is gone or has no tile for this link yet, so it can
    // be polled in a wait before the tile exists.
    ui::StationTile* tile = station ? station->tile(link) : nullptr;
    return tile ? tile->findChild<QLabel*>(name)->text().remove(QChar(0x200B)) : QString();
  }
  // Unlike label, this reads the station directly and needs the window to be still open.
  QString counter(const char* name) { return station->findChild<QLabel*>(name)->text(); }
  QColor resultColour(const QString& link) {
    // The colour is taken from the result label's Window palette role, the fill behind the result
    // word.
    return station->tile(link)->findChild<QLabel*>(roles::station::kResultLabel)->palette().color(QPalette::Window);
  }
  int progress(const QString& link) {
    return station->tile(link)->findChild<QProgressBar*>(roles::station::kProgressBar)->value();
  }
  QString progressText(const QString& link) {
    // The bar's text: the percentage, followed by the time left while that is known.
    return station->tile(link)->findChild<QProgressBar*>(roles::station::kProgressBar)->text();
  }
  bool resultShown(const QString& link, const QString& result) {
    // Compares the result word as label gives it, with the break characters already removed.
    return label(link, roles::station::kResultLabel) == result;
  }

  std::vector<std::unique_ptr<sim::SimulatedLogger>> loggers;
  QPointer<ui::StationWindow> station;
};

// The version fields of a built-in image's header, as text; a passing tile's details show this
// text after an arrow.
QString versionText(int image) {
  const images::ImageHeader h = images::builtInHeader(image);
  return QString::fromStdString(zorvik::images::versionText(h.versionHigh, h.versionLow));
}

// One logger expected to pass: the built-in image it gets, the serial it reports, and the adapter
// name that ends up in its link, in the tile's adapter label and in the history row.
struct PassingUnit {
  int image;
  std::uint32_t serial;
  const char* adapter;
};

TEST_F(StationWindowTest, ThreePassAndAPulledAdapterIsUnpluggedWithCountersAndRecords) {
  if (!openStation()) return;
  EXPECT_EQ(station->findChild<QLabel*>(roles::station::kNoticeLabel)->text(),
            "Every logger plugged in is updated; its measurements are erased.");
  // The start question comes in after the window is open, and exactly one question is expected so
  // far.
  ASSERT_TRUE(waitFor([&] { return pilot->questions.size() == 1; }));
  EXPECT_EQ(pilot->questions[0].title, "Confirm");
  // Return does not erase every logger plugged in; the text is shown as written.
  EXPECT_EQ(pilot->questions[0].defaultButton, "No");
  // The question's text is given as plain text, so it is shown as written rather than read as
  // markup.
  EXPECT_TRUE(pilot->questions[0].plainText);
  EXPECT_EQ(pilot->questions[0].text,
            "Every logger plugged in will be updated; its measurements are erased.\nDo you really start the station ?");
  const QString watching = station->findChild<QLabel*>(roles::station::kWatchingLabel)->text();
  EXPECT_TRUE(watching.contains("Images: the built-in image that fits each logger.")) << watching;
  EXPECT_TRUE(watching.contains(watchDir())) << watching;
  EXPECT_EQ(counter(roles::station::kTotalLabel), "Total: 0");

  // Each unit is plugged in only after the one before it passed, which fixes the order of the
  // history rows read at the end.
  const PassingUnit passing[] = {{12, 510001, "ST0"}, {9, 510002, "ST1"}, {4, 510003, "ST2"}};
  for (const PassingUnit& unit : passing) {
    SCOPED_TRACE(unit.adapter);
    sim::LoggerConfig config = sim::loggerFor(unit.image);
    config.serialNumber = unit.serial;
    const QString link = QString("usb-FTDI_FT232R_USB_UART_%1-if00-port0").arg(unit.adapter);
    plug(config, link);
    // Up to 60 s per unit; on a timeout the state label is printed, to show where the update
    // stood.
    ASSERT_TRUE(waitFor([&] { return resultShown(link, "PASS"); }, 60000)) << label(link, roles::station::kStateLabel);
  }
  // The fourth logger runs with wire timing and a clock scale of 20, so its update is still
  // running when the test acts on it.
  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.serialNumber = 510004;
  slow.wireTiming = true;
  slow.clockScale = 20;
  const QString pulled = "usb-FTDI_FT232R_USB_UART_ST3-if00-port0";
  sim::SimulatedLogger& fourth = plug(slow, pulled);
  // Twenty data lines in, the update is under way. The test then waits for the bar to move and for
  // the time left to appear before it pulls the logger.
  ASSERT_TRUE(waitFor([&] { return requestsOf(fourth, sim::Request::DataLine) >= 20; }, 60000));
  ASSERT_TRUE(waitFor([&] { return progress(pulled) > 0; }));
  EXPECT_EQ(label(pulled, roles::station::kSerialLabel), "Logger: 510004") << "shown while the update runs";
  // Once enough lines were measured the bar tells the time left beside the percentage.
  const QRegularExpression timeLeft("^\\d+%  \\d+:[0-5]\\d left$");
  EXPECT_TRUE(waitFor([&] { return timeLeft.match(progressText(pulled)).hasMatch(); }, 20000)) << progressText(pulled);
  EXPECT_EQ(label(pulled, roles::station::kResultLabel), "") << "no result while the update runs";
  EXPECT_TRUE(station->running());
  // The link goes while station->running() is still true, which is what makes this "pulled in the
  // middle of its update".
  unplug(pulled);
  ASSERT_TRUE(waitFor([&] { return resultShown(pulled, "UNPLUGGED"); }, 20000))
      << label(pulled, roles::station::kStateLabel);

  for (const PassingUnit& unit : passing) {
    const QString link = QString("usb-FTDI_FT232R_USB_UART_%1-if00-port0").arg(unit.adapter);
    SCOPED_TRACE(link);
    EXPECT_EQ(label(link, roles::station::kPortLabel), link);
    EXPECT_EQ(label(link, roles::station::kAdapterLabel), QString("Adapter: ") + unit.adapter);
    EXPECT_EQ(label(link, roles::station::kSerialLabel), QString("Logger: %1").arg(unit.serial));
    EXPECT_EQ(label(link, roles::station::kTextLabel), "") << "no error text under a PASS";
    // A passing tile's details must name the version that was written, after an arrow.
    EXPECT_TRUE(label(link, roles::station::kDetailsLabel).contains(QString("\u2192 ") + versionText(unit.image)))
        << label(link, roles::station::kDetailsLabel);
    const QColor colour = resultColour(link);
    // Green here means the green channel is at least 61 above the red one.
    EXPECT_GT(colour.green(), colour.red() + 60) << "PASS is green";
    EXPECT_EQ(progress(link), 100);
    EXPECT_EQ(progressText(link), "100%") << "no time left once it is over";
  }
  // Pulled out during its image: the tile says the logger has no firmware now.
  EXPECT_EQ(label(pulled, roles::station::kTextLabel), "adapter unplugged\nleft in bootloader");
  EXPECT_EQ(label(pulled, roles::station::kSerialLabel), "Logger: 510004");
  EXPECT_FALSE(label(pulled, roles::station::kDetailsLabel).contains(QString("\u2192 ") + versionText(12)))
      << "no version written: " << label(pulled, roles::station::kDetailsLabel);
  const QColor pulledColour = resultColour(pulled);
  EXPECT_NE(pulledColour, resultColour("usb-FTDI_FT232R_USB_UART_ST0-if00-port0")) << "not a PASS";
  // The pulled tile's colour must differ from a passing tile's, and its red channel from the fixed
  // value checked here.
  EXPECT_NE(pulledColour.red(), 0xC6) << "not the red of a failed logger";
  EXPECT_EQ(station->findChildren<ui::StationTile*>().size(), 4);
  EXPECT_EQ(counter(roles::station::kPassedLabel), "Passed: 3");
  EXPECT_EQ(counter(roles::station::kFailedLabel), "Failed: 0");
  // The pulled logger counts once as unplugged and once as left in bootloader. Total counts tiles:
  // 3 passed + 1 pulled = 4.
  EXPECT_EQ(counter(roles::station::kOtherResultsLabel), "Unplugged: 1   Left in bootloader: 1");
  EXPECT_EQ(counter(roles::station::kTotalLabel), "Total: 4");
  // One beep per result: three passes and one unplugged give 4.
  EXPECT_EQ(station->beeps(), 4) << "a beep on each result";
  EXPECT_EQ(fourth.restarts(), 0);
  for (const auto& l : loggers) {
    // Opening each pseudo-terminal again at 9600 baud only succeeds when the station no longer
    // holds it. The device path is opened directly, so this covers the pulled logger even though
    // its link is gone.
    link::PortHandle again = link::openSerialPort(l->devicePath(), 9600);
    EXPECT_NE(again, nullptr) << "every port released: " << l->devicePath();
  }

  // Each unit is in the history, written by the station.
  history::SqliteHistory store(QFile::encodeName(historyFile()).toStdString());
  auto rows = store.rows();
  ASSERT_EQ(rows.size(), 4u);
  // The rows come back newest first. After the reversal they run in plugging order, so row i has
  // serial 510001 + i; for i = 3 that is 510004, the pulled logger.
  std::reverse(rows.begin(), rows.end());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].start.frontEnd, "station");
    ASSERT_TRUE(rows[i].end.has_value());
    EXPECT_EQ(rows[i].serialNumber, 510001u + i);
    // Zero for the three passes; the pulled logger's row ends with the Cancelled code.
    EXPECT_EQ(rows[i].end->resultCode, i < 3 ? 0 : engine::errorValue(engine::ErrorCode::Cancelled));
  }
  EXPECT_EQ(rows[0].start.adapterSerial, "ST0");
  EXPECT_EQ(rows[3].end->resultText, "adapter unplugged");

  // No update is running now, so the close needs no answer. A question here would get "No" from
  // the pilot, keep the window, and make the wait below fail.
  QTest::mouseClick(station->findChild<QPushButton*>(roles::station::kCloseButton), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return station.isNull(); })) << "the station window goes when closed";
  EXPECT_TRUE(window->isVisible()) << "the main window stays";
}

// A German station: its window, tiles and counters in German, what it
// writes down (the history's rows) in English.
TEST_F(StationWindowTest, InGermanTheWindowIsGermanAndTheHistoryEnglish) {
  // Installs the German catalogue into the application; null means it could not be installed.
  QTranslator* german = ui::installWindowLanguage(*QCoreApplication::instance(), {"de-DE"});
  ASSERT_NE(german, nullptr);
  // However the test ends, the guard removes and deletes the translator, so the tests after it run
  // in English.
  const auto removeCatalog = qScopeGuard([german] {
    QCoreApplication::removeTranslator(german);
    delete german;
  });
  // The buttons read German and the pilot picks a button by its text, hence "Ja". openStation only
  // waits for the watching label on "Yes", so the next line waits for it here.
  if (!openStation({}, "Ja")) return;
  ASSERT_TRUE(waitFor([&] { return !counter(roles::station::kWatchingLabel).isEmpty(); }));
  ASSERT_EQ(pilot->questions.size(), 1u);
  EXPECT_EQ(
      pilot->questions[0].text,
      "Jeder angeschlossene Logger wird aktualisiert; seine Messwerte werden gelöscht.\nStation wirklich starten?");
  EXPECT_EQ(station->windowTitle(), "Produktionsstation");

  const QString link = "usb-FTDI_FT232R_USB_UART_DE0-if00-port0";
  plug(sim::loggerFor(12), link);
  ASSERT_TRUE(waitFor([&] { return resultShown(link, "PASS"); }, 60000)) << label(link, roles::station::kStateLabel);
  EXPECT_EQ(label(link, roles::station::kStateLabel), "Update von ZorvikB V6.26 erfolgreich abgeschlossen.");
  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.wireTiming = true;
  slow.clockScale = 20;
  const QString pulled = "usb-FTDI_FT232R_USB_UART_DE1-if00-port0";
  sim::SimulatedLogger& second = plug(slow, pulled);
  ASSERT_TRUE(waitFor([&] { return requestsOf(second, sim::Request::DataLine) >= 20; }, 60000));
  unplug(pulled);
  ASSERT_TRUE(waitFor([&] { return resultShown(pulled, "AUSGESTECKT"); }, 20000));
  EXPECT_EQ(label(pulled, roles::station::kTextLabel), "Adapter ausgesteckt\nim Bootloader belassen");
  EXPECT_EQ(counter(roles::station::kPassedLabel), "Bestanden: 1");
  EXPECT_EQ(counter(roles::station::kOtherResultsLabel), "Ausgesteckt: 1   Im Bootloader belassen: 1");

  history::SqliteHistory store(QFile::encodeName(historyFile()).toStdString());
  auto rows = store.rows();
  // Two rows, newest first: rows[0] is the pulled logger and rows[1] the one that passed. Both
  // texts stay in English although the window is German.
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(rows[0].end.has_value() && rows[1].end.has_value());
  EXPECT_EQ(rows[0].end->resultText, "adapter unplugged");
  EXPECT_EQ(rows[1].end->resultText, "Update ZorvikB V6.26 succesfully completed.");
}

TEST_F(StationWindowTest, ClosingDuringAnUpdateStopsItAndReleasesThePort) {
  if (!openStation()) return;
  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.wireTiming = true;
  slow.clockScale = 20;
  // Any name in the watch folder counts as a port; this one needs no adapter form.
  sim::SimulatedLogger& busy = plug(slow, "bench-1");
  // Five data lines in, the update is surely running before the close is tried.
  ASSERT_TRUE(waitFor([&] { return requestsOf(busy, sim::Request::DataLine) >= 5; }, 60000));
  ASSERT_TRUE(station->running());
  // Asked first: "No" leaves the update running.
  pilot->answers.push_back("No");
  QTest::mouseClick(station->findChild<QPushButton*>(roles::station::kCloseButton), Qt::LeftButton);
  // The start question is the first; the close adds a second.
  ASSERT_EQ(pilot->questions.size(), 2u);
  // section('\n', 1) drops the question's first line and keeps the rest, so only the closing
  // question itself is compared.
  EXPECT_EQ(pilot->questions[1].text.section('\n', 1), "Do you really stop the station ?");
  ASSERT_FALSE(station.isNull());
  EXPECT_TRUE(station->running());
  // Returns once the run has ended.
  pilot->answers.push_back("Yes");
  QTest::mouseClick(station->findChild<QPushButton*>(roles::station::kCloseButton), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return station.isNull(); }));
  // Opening the port again succeeding shows the closed station let it go.
  link::PortHandle again = link::openSerialPort(busy.devicePath(), 9600);
  EXPECT_NE(again, nullptr) << "the port is released";
  EXPECT_EQ(busy.restarts(), 0);

  // The update ended in the history as it ended: stopped by the operator.
  history::SqliteHistory store(QFile::encodeName(historyFile()).toStdString());
  const auto rows = store.rows();
  ASSERT_EQ(rows.size(), 1u);
  // The row is finished rather than left waiting, with the Cancelled code and the station's own
  // text.
  EXPECT_EQ(rows[0].state, history::RowState::Finished);
  ASSERT_TRUE(rows[0].end.has_value());
  EXPECT_EQ(rows[0].end->resultCode, engine::errorValue(engine::ErrorCode::Cancelled));
  EXPECT_EQ(rows[0].end->resultText, "station stopped");

  // The main window takes input again and can open a new station.
  pilot->answers.push_back("Yes");
  // A new station window can be found only if the main window handled the action, so it is no
  // longer blocked by the closed one.
  window->findChild<QAction*>(roles::kStationAction)->trigger();
  EXPECT_NE(window->findChild<ui::StationWindow*>(), nullptr);
}

// Eight loggers on a hub: the window as it opens fits a 1280 x 800 screen
// and shows all eight tiles whole, each with its link name in full.
TEST_F(StationWindowTest, EightTilesFitA1280By800ScreenWithTheirLinkNamesWhole) {
  if (!openStation()) return;
  std::vector<QString> links;
  for (int i = 0; i < 8; ++i) {
    // Eight long link names of one shape, differing by a single digit, which the port label has to
    // show in full.
    links.push_back(QString("usb-FTDI_FT232R_USB_UART_A10K3F%1Q-if00-port0").arg(i));
    plug(sim::loggerFor(12), links.back());
  }
  // First all eight tiles must exist, then all eight must have passed, before any size is
  // measured.
  ASSERT_TRUE(waitFor([&] { return station->findChildren<ui::StationTile*>().size() == 8; }));
  ASSERT_TRUE(waitFor(
      [&] { return std::all_of(links.begin(), links.end(), [&](const QString& l) { return resultShown(l, "PASS"); }); },
      60000));
  EXPECT_LE(station->frameGeometry().width(), 1280);
  // 800 - 40 = 760 is the highest frame height allowed.
  EXPECT_LE(station->frameGeometry().height(), 800 - 40) << "room for a task bar";
  auto* scroller = station->findChild<QWidget*>(roles::station::kTileScroller);
  ASSERT_NE(scroller, nullptr);
  // qt_scrollarea_viewport is the name Qt gives a scroll area's viewport. Tiles are measured
  // against it, so a tile reachable only by scrolling fails the check.
  QWidget* viewport = scroller->findChild<QWidget*>("qt_scrollarea_viewport");
  ASSERT_NE(viewport, nullptr);
  for (const QString& link : links) {
    SCOPED_TRACE(link);
    ui::StationTile* tile = station->tile(link);
    ASSERT_NE(tile, nullptr);
    // The tile's top-left corner mapped into the viewport's coordinates, together with the tile's
    // size, is the area it takes in view.
    const QRect shown(tile->mapTo(viewport, QPoint(0, 0)), tile->size());
    EXPECT_TRUE(viewport->rect().contains(shown)) << "whole tile in view: " << shown.y() << "+" << shown.height()
                                                  << " in " << viewport->height() << " window " << station->height();
    auto* name = tile->findChild<QLabel*>(roles::station::kPortLabel);
    // heightForWidth at the label's current width is the height the wrapped name needs; needing no
    // more than the label has means no line is cut off.
    EXPECT_LE(name->heightForWidth(name->width()), name->height()) << "the whole name shows";
    EXPECT_EQ(label(link, roles::station::kPortLabel), link);
  }
}

// Declining the question closes the station before it touched any logger.
TEST_F(StationWindowTest, DecliningTheStartQuestionUpdatesNothing) {
  if (!openStation({}, "No")) return;
  // The logger is plugged in after "No" was given, while the window may not be gone yet.
  sim::SimulatedLogger& waiting = plug(sim::loggerFor(12), "bench-1");
  ASSERT_TRUE(waitFor([&] { return station.isNull(); })) << "the window goes";
  ASSERT_EQ(pilot->questions.size(), 1u);
  EXPECT_TRUE(
      pilot->questions[0].text.startsWith("Every logger plugged in will be updated; its measurements are erased."));
  // Twenty waits of 10 ms give events about 200 ms to run, so any run has time to reach the logger
  // before its requests are checked.
  for (int i = 0; i < 20; ++i) QTest::qWait(10);
  EXPECT_TRUE(waiting.requests().empty()) << "no logger touched";
}

// Service mode starts the station without the question.
TEST_F(StationWindowTest, ServiceModeStartsWithoutAsking) {
  // The service access code is written to the settings file before the window opens, so the window
  // finds it when it starts.
  setInternalSetting(QString::number(engine::kServiceAccessCode));
  if (!openStation()) return;
  sim::SimulatedLogger& l = plug(sim::loggerFor(12), "bench-1");
  ASSERT_TRUE(waitFor([&] { return resultShown("bench-1", "PASS"); }, 60000));
  EXPECT_TRUE(pilot->questions.empty());
  // Exactly one restart of the logger is expected here.
  EXPECT_EQ(l.restarts(), 1);
}

// Tiles stand in the order of their links' names, whatever order the
// loggers were plugged in: a port's tile is where it was the last time.
TEST_F(StationWindowTest, TilesStandInTheOrderOfTheirLinkNames) {
  if (!openStation()) return;
  const QString order[] = {"bench-3", "bench-1", "bench-2"};
  // Each link waits for its tile before the next one is made, so the station meets them in the
  // order bench-3, bench-1, bench-2.
  for (const QString& link : order) {
    plug(sim::loggerFor(12), link);
    ASSERT_TRUE(waitFor([&] { return station->tile(link) != nullptr; }));
  }
  auto* grid = station->findChild<QGridLayout*>();
  ASSERT_NE(grid, nullptr);
  // Gives the grid row and column of a link's tile.
  const auto place = [&](const QString& link) {
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(station->tile(link)), &row, &column, &rows, &columns);
    return std::pair(row, column);
  };
  // Sorted by name into a single row, whatever the plugging order: bench-1 in column 0 through
  // bench-3 in column 2.
  EXPECT_EQ(place("bench-1"), std::pair(0, 0));
  EXPECT_EQ(place("bench-2"), std::pair(0, 1));
  EXPECT_EQ(place("bench-3"), std::pair(0, 2));
}

// The operator's settings, set in the window before the loggers come: the
// name recorded with each update, a results file, the repeats per logger
// (shown on the tile while it repeats) and leaving current loggers as they are.
TEST_F(StationWindowTest, TheOperatorsSettingsHoldForTheLoggersPluggedInAfterThem) {
  if (!openStation()) return;
  auto* name = station->findChild<QLineEdit*>(roles::station::kOperatorEdit);
  auto* csv = station->findChild<QLineEdit*>(roles::station::kResultsCsvEdit);
  auto* repeats = station->findChild<QSpinBox*>(roles::station::kMaxRepeatsBox);
  auto* skip = station->findChild<QCheckBox*>(roles::station::kSkipCurrentBox);
  ASSERT_TRUE(name && csv && repeats && skip);
  EXPECT_EQ(repeats->value(), 5) << "the station's default";
  EXPECT_FALSE(skip->isChecked());
  // Typed key by key, as a person would type it into the field.
  QTest::keyClicks(name, "Mira Kowalski");
  const QString csvFile = scratch.filePath("batch.csv");
  QTest::keyClicks(csv, csvFile);
  // Return commits the results path, and the label beside it then reads "written".
  QTest::keyClick(csv, Qt::Key_Return);
  EXPECT_EQ(station->findChild<QLabel*>(roles::station::kResultsCsvLabel)->text(), "written");
  repeats->setValue(1);
  QTest::mouseClick(skip, Qt::LeftButton);
  ASSERT_TRUE(skip->isChecked());

  sim::LoggerConfig slow = sim::loggerFor(12);
  slow.appVersion = 0x0614;
  slow.wireTiming = true;
  slow.clockScale = 20;
  sim::SimulatedLogger& bad = plug(slow, "bench-1");
  // The injected fault alters the echo of the logger's data lines, so its update fails and is
  // repeated.
  bad.injectFault({sim::FaultKind::AlteredEcho, sim::Request::DataLine, 0, 1000000});
  // With the repeats set to 1, the details read "Repeat 1 of 1" while the repeat runs, and end
  // with "repeats 1" once the result is in.
  EXPECT_TRUE(waitFor([&] { return label("bench-1", roles::station::kDetailsLabel) == "Repeat 1 of 1"; }, 60000))
      << "the repeat shown while it repeats: " << label("bench-1", roles::station::kDetailsLabel);
  ASSERT_TRUE(waitFor([&] { return resultShown("bench-1", "FAIL"); }, 60000));
  EXPECT_TRUE(label("bench-1", roles::station::kDetailsLabel).endsWith("repeats 1"));
  // One first run plus one repeat gives the "2 runs" in the text.
  EXPECT_EQ(label("bench-1", roles::station::kTextLabel),
            "Update failed: the logger's echo differed after 2 runs.\nleft in bootloader");
  // With the skip box checked, a logger whose firmware is current passes without a restart.
  sim::SimulatedLogger& current = plug(sim::loggerFor(12), "bench-2");
  ASSERT_TRUE(waitFor([&] { return resultShown("bench-2", "PASS"); }, 60000));
  EXPECT_EQ(current.restarts(), 0) << "left as it is";

  history::SqliteHistory store(QFile::encodeName(historyFile()).toStdString());
  const auto rows = store.rows();
  ASSERT_EQ(rows.size(), 2u);
  // The operator name typed before any logger came is on both history rows.
  for (const auto& row : rows) EXPECT_EQ(row.start.operatorName, "Mira Kowalski");
  QFile file(csvFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Records are split on CRLF with empty pieces dropped. Three are expected: one ahead of the two
  // results, then FAIL before PASS in the order the two finished.
  const QStringList records = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(records.size(), 3) << records.join("|");
  EXPECT_TRUE(records[1].contains(",FAIL,bench-1,")) << records[1];
  EXPECT_TRUE(records[2].contains(",PASS,bench-2,")) << records[2];
}

// What a screen reader hears of the station: a window of tiles named by
// their port and state, and each result as it comes, however the tile is
// coloured. Needs the platform's bridge (with_accessibility_bus.sh).
class StationAccessibilityTest : public StationWindowTest {
 protected:
  // Brings the accessibility event watcher up after the base fixture.
  void SetUp() override {
    StationWindowTest::SetUp();
    events = std::make_unique<AccessibleEvents>();
    // Waits up to 10 s when accessibility is required, otherwise checks at once. Without a bridge
    // the test is skipped when it is not required and fails when it is; a skip in SetUp also skips
    // the test body.
    const bool on = waitFor([this] { return events->active(); }, accessibilityRequired() ? 10000 : 0);
    if (!on && !accessibilityRequired()) GTEST_SKIP() << "no accessibility bridge here";
    ASSERT_TRUE(on) << "the accessibility bridge did not switch on";
  }
  void TearDown() override {
    // The base tear-down runs first and closes the window; the event watcher is released after it.
    StationWindowTest::TearDown();
    events.reset();
  }

  // The descriptions the line of the last result was given, in order.
  QStringList announcements() {
    QStringList said;
    const auto* status = station->findChild<QLabel*>(roles::station::kLastResultLabel);
    for (const AccessibleEvents::Seen& s : events->of(status)) {
      // Only description changes with text are kept, in the order they were seen.
      if (s.type == QAccessible::DescriptionChanged && !s.description.isEmpty()) said << s.description;
    }
    return said;
  }

  std::unique_ptr<AccessibleEvents> events;
};

TEST_F(StationAccessibilityTest, TilesAreNamedAndEveryResultIsAnnounced) {
  if (!openStation()) return;
  // No repeat: the failing logger fails at its first run.
  station->findChild<QSpinBox*>(roles::station::kMaxRepeatsBox)->setValue(0);
  struct Unit {
    const char* link;
    bool fault;
    const char* word;
    const char* text;  // the failure's text, heard after the word
  };
  const Unit units[] = {
      {"usb-FTDI_FT232R_USB_UART_AX1-if00-port0", false, "PASS", nullptr},
      {"usb-FTDI_FT232R_USB_UART_AX2-if00-port0", true, "FAIL", "Update failed: the logger's echo differed"},
  };
  QStringList expectedSaid;
  for (const Unit& unit : units) {
    SCOPED_TRACE(unit.link);
    const QString link = unit.link;
    sim::SimulatedLogger& logger = plug(sim::loggerFor(12), link);
    // The fault alters the data lines' echo, so with no repeats this logger ends in FAIL.
    if (unit.fault) logger.injectFault({sim::FaultKind::AlteredEcho, sim::Request::DataLine, 0, 1000000});
    ASSERT_TRUE(waitFor([&] { return resultShown(link, unit.word); }, 60000))
        << label(link, roles::station::kStateLabel);
    // Queued events are handled before the tree is read, so the result's accessibility updates are
    // in place.
    ASSERT_TRUE(handlePostedEvents());

    const std::vector<AccessibleNode> tree = accessibleTree(station);
    ASSERT_FALSE(tree.empty());
    EXPECT_EQ(tree.front().role, QAccessible::Window);
    EXPECT_EQ(tree.front().name, "Production station");
    // Every control in the tree must have a name.
    EXPECT_EQ(unnamedControls(tree), QStringList());
    // No accessible name may contain the break character, so a screen reader does not read it out.
    for (const AccessibleNode& n : tree) EXPECT_FALSE(n.name.contains(QChar(0x200B))) << n.name;
    const AccessibleNode* tile = nodeOf(tree, station->tile(link));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->role, QAccessible::Grouping);
    // For example, "usb-…-AX1-if00-port0, PASS": the link, a comma and a space, then the result
    // word.
    EXPECT_EQ(tile->name, link + ", " + unit.word);
    EXPECT_TRUE(tile->description.startsWith(unit.word)) << tile->description;
    if (unit.text) {
      EXPECT_TRUE(tile->description.contains(unit.text)) << tile->description;
    }

    const QStringList said = announcements();
    ASSERT_FALSE(said.isEmpty()) << "the result was not announced";
    // The latest announcement starts with the link, a space and the result word; a failure's text
    // follows it.
    EXPECT_TRUE(said.last().startsWith(link + " " + unit.word)) << said.last();
    if (unit.text) {
      EXPECT_TRUE(said.last().contains(unit.text)) << said.last();
    }
    expectedSaid << said.last();
  }
  // The whole list is compared at the end: exactly one announcement per result, in order, with
  // nothing said twice.
  EXPECT_EQ(announcements(), expectedSaid) << "one announcement per result";
  EXPECT_EQ(station->beeps(), 2);
}

// The station's view says, beside its counters, that the site's server does
// not have every row yet and why; the rows themselves are safe in the file.
TEST_F(StationWindowTest, TheSitesServerOutOfReachIsShownBesideTheCounters) {
  // A started update with no end is written to the history file, giving one row that is still
  // waiting for the server.
  recordWaitingUpdate("station");
  bool opened = false;
  {
    // Read once, when the station opens.
    ScopedVariable server("ZORVIK_HISTORY_SERVER", kServerOutOfReach);
    // The variable is set only within this block; the station reads it once while it opens.
    opened = openStation() != nullptr;
  }
  if (!opened) return;
  auto* status = station->findChild<QLabel*>(ui::kCentralStatusLabel);
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(waitFor([&] { return status->isVisible(); })) << status->text().toStdString();
  // The one waiting row and the reason appear together in the status label.
  EXPECT_EQ(status->text(), "central history: 1 waiting (cannot connect)");
}

}  // namespace
}  // namespace zorvik::testing
