// The main window as a screen reader and a keyboard meet it: every control
// named, the final message an alert of its kind, no report text spoken
// while the report is unseen, and a whole update done with keys alone.
// Read through Qt's accessibility interfaces, which its platform bridge
// hands on as they are; real widgets, real runs against the simulator.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>

#include "engine/event_texts.h"
#include "tests/ui/accessible_tree.h"
#include "tests/ui/ui_fixture.h"
#include "ui/accessibility.h"
#include "ui/message_window.h"
#include "ui/report_window.h"

namespace zorvik::testing {
namespace {

constexpr const char* kSuccess = "Update ZorvikB V6.26 succesfully completed.";

class AccessibilityTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    events = std::make_unique<AccessibleEvents>();
    // The platform's bridge switches on once it has reached the bus. Qt's
    // offscreen platform has none: there these tests wait for the run that
    // brings one (tests/ui/with_accessibility_bus.sh), which insists on it.
    const bool on = waitFor([this] { return events->active(); }, accessibilityRequired() ? 10000 : 0);
    if (!on && !accessibilityRequired()) GTEST_SKIP() << "no accessibility bridge here";
    ASSERT_TRUE(on) << "the accessibility bridge did not switch on";
  }
  void TearDown() override {
    UiTest::TearDown();
    events.reset();
  }

  void openInServiceMode(const QStringList& switches = {}) {
    setInternalSetting("7406");
    open(switches);
  }
  QPlainTextEdit* reportView() { return window->reportWindow()->findChild<QPlainTextEdit*>(roles::kReportView); }
  int textEventsOfReport() {
    int n = 0;
    for (const AccessibleEvents::Seen& s : events->of(reportView())) {
      if (s.type == QAccessible::TextInserted || s.type == QAccessible::TextRemoved ||
          s.type == QAccessible::TextUpdated || s.type == QAccessible::ValueChanged) {
        ++n;
      }
    }
    return n;
  }

  std::unique_ptr<AccessibleEvents> events;
};

// In file mode every control of the main window is shown, the report too.
TEST_F(AccessibilityTest, EveryControlOfTheMainWindowAndTheReportIsNamed) {
  openInServiceMode({"f:+"});
  ASSERT_TRUE(waitFor([this] { return window->reportWindow()->isVisible(); }));
  const std::vector<AccessibleNode> main = accessibleTree(window.get());
  const std::vector<AccessibleNode> report = accessibleTree(window->reportWindow());
  EXPECT_EQ(unnamedControls(main), QStringList());
  EXPECT_EQ(unnamedControls(report), QStringList());

  struct Named {
    QObject* object;
    QAccessible::Role role;
    QString name;
  };
  for (const Named& expected : {Named{child<QComboBox>(roles::kPortBox), QAccessible::ComboBox, "Comport:"},
                                Named{child<QProgressBar>(roles::kProgressBar), QAccessible::ProgressBar, "Progress"},
                                Named{window->menuBar(), QAccessible::MenuBar, "Menu"},
                                Named{reportView(), QAccessible::EditableText, "Report"}}) {
    SCOPED_TRACE(expected.name.toStdString());
    const AccessibleNode* node = nodeOf(expected.object == reportView() ? report : main, expected.object);
    ASSERT_NE(node, nullptr) << "not in the tree";
    EXPECT_EQ(node->role, expected.role);
    EXPECT_EQ(node->name, expected.name);
  }

  // The program is announced by its caption.
  ui::nameApplication();
  EXPECT_EQ(QAccessible::queryAccessibleInterface(qApp)->text(QAccessible::Name), engine::kAppTitle);
}

// The message's caption is always "Information"; what a screen reader
// reads is an alert whose name is its kind and whose description its text.
TEST_F(AccessibilityTest, FinalMessageIsAnAlertOfItsKindCarryingItsText) {
  struct Case {
    const char* what;
    bool logger;  // else a port that does not exist
    const char* kind;
  };
  for (const Case& c : {Case{"success", true, "Information"}, Case{"failure", false, "Warning"}}) {
    SCOPED_TRACE(c.what);
    if (c.logger) startLogger();
    if (IsSkipped()) return;
    open({}, {c.logger ? logger->devicePath() : std::string("/dev/zorvik-no-such-port")});
    events->clear();
    QAccessible::Role role = QAccessible::NoRole;
    QString name, description, title;
    bool alerted = false;
    pilot->duringMessage = [&] {
      ui::MessageWindow* message = window->messageWindow();
      QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(message);
      role = iface->role();
      name = iface->text(QAccessible::Name);
      description = iface->text(QAccessible::Description);
      title = message->windowTitle();
      for (const AccessibleEvents::Seen& s : events->of(message)) alerted = alerted || s.type == QAccessible::Alert;
    };
    pilot->answers = {"Yes"};
    click(roles::kUpdateButton);
    ASSERT_TRUE(waitForIdle(60000));
    ASSERT_EQ(pilot->messages.size(), 1u);
    EXPECT_EQ(role, QAccessible::AlertMessage);
    EXPECT_EQ(name, c.kind);
    EXPECT_EQ(description, pilot->messages[0].text);
    EXPECT_EQ(title, "Information") << "the caption stays as it is";
    EXPECT_TRUE(alerted) << "shown as an alert, read out at once";
    EXPECT_EQ(pilot->messages[0].warning, c.kind == std::string("Warning"));
    window.reset();
    pilot->messages.clear();
    if (logger) logger->stop();
    logger.reset();
  }
}

// Outside service mode the report is never shown: its lines are kept, but
// nobody hears them as they come. Shown, the same run's lines are heard.
TEST_F(AccessibilityTest, ReportTextIsToldOnlyWhileTheReportIsShown) {
  struct Case {
    const char* what;
    bool serviceMode;
  };
  for (const Case& c : {Case{"hidden", false}, Case{"shown", true}}) {
    SCOPED_TRACE(c.what);
    startLogger();
    if (IsSkipped()) return;
    if (c.serviceMode) openInServiceMode();
    else open();
    child<QComboBox>(roles::kPortBox)->setEditText(port());
    ASSERT_EQ(window->reportWindow()->isVisible(), c.serviceMode);
    events->clear();
    pilot->answers = {"Yes"};
    click(roles::kUpdateButton);
    ASSERT_TRUE(waitForIdle(60000));
    ASSERT_EQ(pilot->messages.size(), 1u);
    EXPECT_EQ(pilot->messages[0].text, kSuccess);
    EXPECT_EQ(reportTexts().last(), kSuccess) << "the lines are kept either way";
    if (c.serviceMode) EXPECT_GT(textEventsOfReport(), 0);
    else EXPECT_EQ(textEventsOfReport(), 0);
    window.reset();
    pilot->messages.clear();
    logger->stop();
    logger.reset();
  }
}

// The keyboard alone, on Qt's offscreen platform (which activates windows
// without a window manager).
class KeyboardTest : public UiTest {
 protected:
  QPlainTextEdit* reportView() { return window->reportWindow()->findChild<QPlainTextEdit*>(roles::kReportView); }
};

// From the port box to the final message without a mouse: the port typed,
// Return (as "Update"), Return for "Yes" and Return for "OK".
TEST_F(KeyboardTest, KeyboardOnlyUpdateFromThePortBoxToTheFinalMessage) {
  startLogger();
  if (IsSkipped()) return;
  open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  QComboBox* box = child<QComboBox>(roles::kPortBox);
  ASSERT_TRUE(waitFor([box] { return box->hasFocus(); })) << "the port box has the focus at start";
  QLineEdit* edit = box->lineEdit();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, port());
  pilot->keyboardOnly = true;
  pilot->answers = {"Yes"};
  QTest::keyClick(edit, Qt::Key_Return);
  ASSERT_TRUE(waitFor([this] { return window->running(); })) << "Return in the port box starts the update";
  ASSERT_TRUE(waitForIdle(60000));
  ASSERT_EQ(pilot->questions.size(), 1u);
  ASSERT_EQ(pilot->messages.size(), 1u);
  EXPECT_EQ(pilot->messages[0].text, kSuccess);
  EXPECT_EQ(logger->flashWrites().size(), 827u);
  EXPECT_FALSE(window->messageWindow()->isVisible()) << "Return closed the message";
  EXPECT_EQ(window->statusText(), kSuccess);
}

TEST_F(KeyboardTest, F10OpensTheMenu) {
  open();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto* info = window->menuBar()->findChild<QMenu*>(roles::kInfoMenu);
  ASSERT_NE(info, nullptr);
  ASSERT_FALSE(info->isVisible());
  QTest::keyClick(window.get(), Qt::Key_F10);
  ASSERT_TRUE(waitFor([info] { return info->isVisible(); }, 5000));
  QTest::keyClick(info, Qt::Key_Escape);
  EXPECT_TRUE(waitFor([info] { return !info->isVisible(); }, 5000));
}

// Service mode shows the report beside the window: it leaves the focus
// where it is, and Tab in any form leads out of it again.
TEST_F(KeyboardTest, ReportTakesNoFocusAtStartAndTabLeadsBackToTheWindow) {
  setInternalSetting("7406");
  open();
  ASSERT_TRUE(waitFor([this] { return window->reportWindow()->isVisible(); }));
  // The window system's word on the report's showing has come, and with it
  // any activation it brings.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window->reportWindow()));
  ASSERT_TRUE(handlePostedEvents());
  EXPECT_EQ(QApplication::activeWindow(), window.get()) << "the report took the focus";

  struct Key {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  for (const Key& k : {Key{"Tab", Qt::Key_Tab, Qt::NoModifier}, Key{"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
                       Key{"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier},
                       Key{"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}}) {
    SCOPED_TRACE(k.what);
    window->reportWindow()->activateWindow();
    ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == window->reportWindow(); }, 5000));
    reportView()->setFocus();
    QTest::keyClick(reportView(), k.key, k.modifiers);
    EXPECT_TRUE(waitFor([this] { return QApplication::activeWindow() == window.get(); }, 5000));
  }
}

}  // namespace
}  // namespace zorvik::testing
