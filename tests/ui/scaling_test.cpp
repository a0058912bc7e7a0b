// The windows at a large system font and on a screen scaled by 2 (the
// second run, ui_scaling, sets QT_SCALE_FACTOR=2): in every state a person
// meets, no text is cut. Checked by geometry, not by eye: every text widget
// is at least as large as its text needs (or shows it elided, with the
// whole text as its tool tip and accessible name), every widget lies inside
// its parent, and the station window fits a 1280 x 1024 screen.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>

#include "sim/logger_for_image.h"
#include "tests/ui/ui_fixture.h"
#include "ui/firmware_overview.h"
#include "ui/message_window.h"
#include "ui/port_check_dialog.h"
#include "ui/report_window.h"
#include "ui/station_window.h"

namespace zorvik::testing {
namespace {

// A text shown whole: the widget has the room its text asks for.
bool elidedWithWholeText(const QWidget* w, const QString& text) {
  return w->toolTip() == text && w->accessibleName() == text;
}

QString where(const QWidget* w) {
  return QString("%1 (%2) %3x%4 in %5")
      .arg(w->objectName(), w->metaObject()->className())
      .arg(w->width())
      .arg(w->height())
      .arg(w->parentWidget() ? w->parentWidget()->objectName() : QString("-"));
}

void expectTextFits(const QWidget* w) {
  const QSize hint = w->sizeHint();
  // Around a line of text, inside its own frame, a pixel or two of air.
  const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) + 2;
  // No window keeps a font of its own smaller than the system's.
  EXPECT_GE(QFontInfo(w->font()).pixelSize(), QFontInfo(QApplication::font()).pixelSize()) << where(w);
  if (const auto* label = qobject_cast<const QLabel*>(w)) {
    if (label->text().isEmpty() && label->pixmap().isNull()) return;
    if (label->wordWrap()) {
      const QMargins m = label->contentsMargins();
      EXPECT_GE(label->height(), label->heightForWidth(label->width()))
          << where(w) << " wraps " << label->text() << " into fewer lines than it needs";
      const QStringList words = label->text().split(QRegularExpression("[\\s\\x{200B}]"));
      const QString longestWord =
          *std::max_element(words.cbegin(), words.cend(), [&](const QString& a, const QString& b) {
            return label->fontMetrics().horizontalAdvance(a) < label->fontMetrics().horizontalAdvance(b);
          });
      EXPECT_GE(label->width() - m.left() - m.right(), label->fontMetrics().horizontalAdvance(longestWord))
          << where(w) << ": the word " << longestWord << " is cut";
      return;
    }
    if (elidedWithWholeText(w, label->text())) return;
  } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
    if (elidedWithWholeText(w, button->text())) return;
    // A push button's wish is at least 80 wide, whatever its caption: what
    // counts is the caption inside its frame.
    EXPECT_GE(w->width(), std::min(hint.width(), button->fontMetrics().horizontalAdvance(button->text()) + 2 * frame))
        << where(w) << " cuts " << button->text();
    EXPECT_GE(w->height(), std::min(hint.height(), w->fontMetrics().height() + 2 * frame))
        << where(w) << " cuts its text";
    return;
  } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
    if (elidedWithWholeText(w, button->text())) return;
  } else if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
             qobject_cast<const QAbstractSpinBox*>(w)) {
    // An entry's width is the room for what is typed (a long port name
    // scrolls in it), not a text of its own; its height is the line of text
    // in its frame (the toolkit's wish adds some pixels of air).
    EXPECT_GE(w->height(), std::min(hint.height(), w->fontMetrics().height() + 2 * frame))
        << where(w) << " is cut top and bottom";
    return;
  } else {
    return;
  }
  EXPECT_GE(w->width(), hint.width()) << where(w) << " cuts its text";
  EXPECT_GE(w->height(), hint.height()) << where(w) << " cuts its text";
}

// Every widget a person sees, its text whole and itself inside its parent.
// The parts of composite widgets (a combo box's entry, a scroll area's bars)
// are the toolkit's own; a scroll area's content may be larger than its
// view, which is what it scrolls.
void expectNothingClipped(const QWidget* parent) {
  for (const QObject* o : parent->children()) {
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    if (qobject_cast<const QMenuBar*>(w)) continue;
    SCOPED_TRACE(where(w).toStdString());
    const bool scrolledContent = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) &&
                                 parent->objectName() == "qt_scrollarea_viewport";
    if (!scrolledContent) {
      EXPECT_TRUE(parent->rect().contains(w->geometry()))
          << where(w) << " at " << w->x() << "," << w->y() << " outside its parent " << parent->width() << "x"
          << parent->height();
    }
    expectTextFits(w);
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w)) continue;
    if (const auto* scroll = qobject_cast<const QScrollArea*>(w)) {
      if (scroll->widget()) expectNothingClipped(scroll->widget());
      continue;
    }
    if (qobject_cast<const QAbstractScrollArea*>(w)) continue;
    expectNothingClipped(w);
  }
}

void expectWindowWhole(const QWidget* window) {
  ASSERT_NE(window, nullptr);
  // As laid out for its latest texts: a text just set has asked for a new
  // layout, which comes with the next turn of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  SCOPED_TRACE(window->objectName().toStdString());
  EXPECT_TRUE(window->isVisible());
  EXPECT_GE(window->width(), window->minimumSizeHint().width()) << "the window is narrower than its content";
  expectNothingClipped(window);
}

// The window system's screen, in its own (device) pixels.
double scale(const QWidget* window) { return window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1; }

// The font under test for the whole application: the platform's own, or 16
// points, as a person with low vision sets it.
class ScalingTest : public UiTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    systemFont_ = QApplication::font();
    if (GetParam() != 0) {
      QFont large = systemFont_;
      large.setPointSize(GetParam());
      QApplication::setFont(large);
    }
  }
  void TearDown() override {
    UiTest::TearDown();
    QApplication::setFont(systemFont_);
  }

  sim::SimulatedLogger& plug(const sim::LoggerConfig& config, const QString& link) {
    loggers.push_back(std::make_unique<sim::SimulatedLogger>(config));
    if (!loggers.back()->start()) ADD_FAILURE() << "no pseudo-terminal";
    EXPECT_TRUE(QFile::link(QString::fromStdString(loggers.back()->devicePath()), watchDir() + "/" + link));
    return *loggers.back();
  }

  std::vector<std::unique_ptr<sim::SimulatedLogger>> loggers;

 private:
  QFont systemFont_;
};

TEST_P(ScalingTest, MainWindowIdleInEveryMode) {
  struct Case {
    const char* name;
    const char* accessCode;
    QStringList switches;
  };
  const Case cases[] = {
      {"normal", nullptr, {}},
      {"service", "7406", {}},
      {"file mode", "7406", {"f:+"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.accessCode) setInternalSetting(c.accessCode);
    else clearInternalSetting();
    open(c.switches, {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3F7Q-if00-port0"});
    expectWindowWhole(window.get());
    if (c.accessCode) {
      ASSERT_TRUE(waitFor([&] { return window->reportWindow()->isVisible(); }));
      expectWindowWhole(window->reportWindow());
      EXPECT_GE(window->reportWindow()->findChild<QWidget*>(roles::kReportView)->height(),
                3 * window->reportWindow()->fontMetrics().lineSpacing())
          << "the report shows some lines";
    }
  }
}

// An update under way and its final message, as the window shows them.
TEST_P(ScalingTest, DuringAnUpdateAndItsFinalMessage) {
  startLogger(sim::loggerFor(12));
  open({}, {port().toStdString()});
  pilot->answers.push_back("Yes");
  bool checkedRunning = false;
  pilot->duringMessage = [&] { expectWindowWhole(window->messageWindow()); };
  click(roles::kUpdateButton);
  ASSERT_TRUE(waitFor(
      [&] {
        if (window->running() && !checkedRunning && child<QPushButton>(roles::kCancelButton)->isVisible()) {
          expectWindowWhole(window.get());
          checkedRunning = true;
        }
        return !pilot->messages.empty();
      },
      60000));
  EXPECT_TRUE(checkedRunning);
  ASSERT_TRUE(waitForIdle());
  EXPECT_TRUE(pilot->messages[0].text.contains("succesfully completed.")) << pilot->messages[0].text;
  expectWindowWhole(window.get());
}

// The longest final texts: a cause with its fix, and the logger left in
// its bootloader, with either icon.
TEST_P(ScalingTest, LongestMessages) {
  open();
  const QString texts[] = {
      "Update ZorvikB V6.26 succesfully completed.",
      kReadInfoMessage,
      "No response from the logger at /dev/ttyUSB0.\n\n"
      "Check that the logger is plugged in and switched on, and that no other program uses the port; "
      "then press Update again.",
  };
  pilot->duringMessage = [&] { expectWindowWhole(window->messageWindow()); };
  for (const QString& text : texts) {
    for (const auto icon : {session::MessageIcon::Information, session::MessageIcon::Warning}) {
      const QRect main = window->frameGeometry();
      window->messageWindow()->showMessage(text, icon, main.x(), main.y(), main.width(), main.height());
    }
  }
  EXPECT_EQ(pilot->messages.size(), 6u);
}

TEST_P(ScalingTest, OverviewAndPortCheck) {
  open({}, {"/dev/ttyUSB0"});
  ui::FirmwareOverview* overview = window->overview();
  const QRect main = window->frameGeometry();
  overview->prepare(main.right(), main.top(), main.height(), std::nullopt);
  overview->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(overview));
  expectWindowWhole(overview);
  auto* list = overview->findChild<QTreeWidget*>(roles::kOverviewList);
  ASSERT_NE(list, nullptr);
  for (int c = 0; c < list->columnCount(); ++c) {
    EXPECT_GE(list->columnWidth(c), list->header()->sectionSizeHint(c)) << "heading " << c;
  }
  EXPECT_GE(list->viewport()->width(), list->header()->length()) << "every column in view";
  overview->hide();

  window->findChild<QAction*>(roles::kCheckPortAction)->trigger();
  ASSERT_TRUE(waitFor([&] { return window->portCheckDialog() && window->portCheckDialog()->isVisible(); }));
  ASSERT_TRUE(waitFor([&] { return !window->portCheckDialog()->line()->text().startsWith("Checking"); }));
  expectWindowWhole(window->portCheckDialog());
}

// One tile per result a unit can end with, and the window around them
// within a 1280 x 1024 screen at the screen's scale.
TEST_P(ScalingTest, StationWithEveryResultFitsTheScreen) {
  open();
  pilot->answers.push_back("Yes");
  window->findChild<QAction*>(roles::kStationAction)->trigger();
  QPointer<ui::StationWindow> station = window->findChild<ui::StationWindow*>();
  ASSERT_NE(station, nullptr);
  const QString link = "usb-FTDI_FT232R_USB_UART_A10K3F7Q-if00-port0";
  plug(sim::loggerFor(12), link);
  ASSERT_TRUE(waitFor(
      [&] {
        ui::StationTile* t = station->tile(link);
        return t && t->findChild<QLabel*>(roles::station::kResultLabel)->text() == "PASS";
      },
      60000));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(station));
  expectWindowWhole(station);
  const double s = scale(station);
  EXPECT_LE(station->frameGeometry().width() * s, 1280) << "at scale " << s;
  EXPECT_LE(station->frameGeometry().height() * s, 1024) << "at scale " << s;
  if (const QScreen* screen = station->screen()) {
    EXPECT_TRUE(screen->availableGeometry().contains(station->frameGeometry()))
        << "the window on its screen of " << screen->availableGeometry().width() << "x"
        << screen->availableGeometry().height();
  }

  // Every other result, each in a tile of its own, laid out as the window does.
  struct Result {
    station::ResultKind kind;
    const char* text;
    bool leftInBootloader;
  };
  const Result results[] = {
      {station::ResultKind::Pass, "", false},
      {station::ResultKind::Pass, station::kAlreadyCurrentText, false},
      {station::ResultKind::Fail, "No response from the logger. Check the cable and the logger's power.", true},
      {station::ResultKind::Unplugged, station::kUnpluggedText, true},
      {station::ResultKind::Stopped, station::kStoppedText, true},
      {station::ResultKind::BusyElsewhere, station::kBusyElsewhereText, false},
  };
  QWidget row;
  auto* layout = new QHBoxLayout(&row);
  int unit = 100;
  for (const Result& r : results) {
    auto* tile = new ui::StationTile(link, &row);
    layout->addWidget(tile, 0, Qt::AlignTop);
    station::UnitStart start;
    start.unit = unit;
    start.link = link.toStdString();
    start.adapter = "A10K3F7Q";
    tile->unitStarted(start);
    tile->setState("Erasing the flash memory of the logger");
    tile->attemptStarted(4, 3);
    tile->addNote("The update history cannot be kept: the disk is full; the result stays in this tile");
    station::UnitResult result;
    result.unit = unit++;
    result.link = link.toStdString();
    result.kind = r.kind;
    result.pass = r.kind == station::ResultKind::Pass;
    result.serialNumber = 4100012345u;
    result.versionBefore = "6.25";
    result.imageVersion = "6.26";
    result.duration = std::chrono::milliseconds(123456);
    result.repeats = 3;
    result.text = r.text;
    result.leftInBootloader = r.leftInBootloader;
    tile->showResult(result);
  }
  row.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
  expectWindowWhole(&row);
}

INSTANTIATE_TEST_SUITE_P(Fonts, ScalingTest, ::testing::Values(0, 16), [](const ::testing::TestParamInfo<int>& font) {
  return font.param == 0 ? std::string("SystemFont") : std::to_string(font.param) + "pt";
});

}  // namespace
}  // namespace zorvik::testing
