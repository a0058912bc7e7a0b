// What the window tests share: a window opened with chosen options and ports,
// a simulated logger, and a pilot that answers every modal dialog the way the
// test asked and records what it saw.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "session/widget_roles.h"
#include "sim/simulated_logger.h"
#include "ui/main_window.h"

// Readable failure messages for Qt's text types: as text, not as one
// element per character (GoogleTest finds PrintTo before container printing).
inline std::ostream& operator<<(std::ostream& os, const QString& text) { return os << text.toStdString(); }
inline std::ostream& operator<<(std::ostream& os, const QStringList& texts) {
  return os << "[" << texts.join(" | ").toStdString() << "]";
}
inline void PrintTo(const QString& text, std::ostream* os) { *os << text; }
inline void PrintTo(const QStringList& texts, std::ostream* os) { *os << texts; }

namespace zorvik::testing {

// Widgets are found by their roles.
namespace roles = session::roles;

// "Read info only" leaves the logger in its bootloader: the report's last line
// and the message's last paragraph say so.
inline const QString kLeftInBootloader =
    "The logger is left in its bootloader; it does not measure until an update finishes it";
inline const QString kReadInfoMessage = "Only read update info!\n\n" + kLeftInBootloader;

struct SeenMessage {  // the message window as it was shown
  QString text;
  QRect frame;
  QRect mainFrame;
  bool warning = false;  // the warning icon, else the information icon
  bool iconShown = false;
  QRect icon, textArea, okButton;  // in the window's client area
  int clientWidth = 0;
};
struct SeenQuestion {  // a confirmation
  QString title;
  QString text;
  QStringList buttons;
  bool questionIcon = false;
  QString detail;          // the text under the question (what it is about)
  QString defaultButton;   // the button Return presses
  bool plainText = false;  // the question and its detail are shown as written, never as markup
};
struct SeenHistory {  // "Info" -> "History"
  QStringList headings;
  std::vector<QStringList> rows;
  QString problem;  // the line above the list, when shown
  QString title;    // says which history it shows
};
struct SeenOverview {  // the firmware overview dialog
  std::vector<QStringList> rows;
  QStringList headers;
  std::vector<int> columnWidths;
  int clientWidth = 0;
  int viewportWidth = 0;
  QRect frame;
  bool okHasFocus = false;
};

class ModalPilot : public QObject {
 public:
  ModalPilot();
  std::deque<QString> answers;  // "Yes" or "No" for the next questions; none left: "No"
  std::deque<QString> files;    // for the next file dialogs; none left: cancelled
  std::vector<SeenMessage> messages;
  std::vector<SeenQuestion> questions;
  std::vector<SeenOverview> overviews;
  std::vector<SeenHistory> histories;
  int fileDialogs = 0;
  std::function<void()> duringMessage;  // runs while the message window is open
  // Questions answered by a mouse click, as a person answers them (through
  // every filter of the input on its way), not by the button's own click().
  bool questionsClicked = false;
  // Questions and messages answered by the keyboard alone: Return for "Yes"
  // and "OK" (their default buttons), Escape for "No", sent where the focus is.
  bool keyboardOnly = false;

 private:
  void look();
  QTimer timer_;
};

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Service mode on (the access code) or off, as the per-user settings say.
  static void setInternalSetting(const QString& value);
  static void clearInternalSetting();

  // A window with the given switches and port list; the protocol's fixed
  // pauses are over at once, serial timeouts stay real. Its update history,
  // its station's folder of port links and its trace folder are the test's
  // own (historyFile(), watchDir(), traceDirectory); `historyPath` replaces
  // the first. It measures the time left on `clock` when one is set.
  ui::MainWindow& open(const QStringList& switches = {}, std::vector<std::string> ports = {},
                       const QString& historyPath = {});
  QString historyFile() const { return scratch.filePath("history.sqlite"); }
  // One update started in historyFile() by `frontEnd` and not yet sent to
  // the site's server: a row that waits for it.
  void recordWaitingUpdate(const std::string& frontEnd) const;
  // A site server nobody answers at (ZORVIK_HISTORY_SERVER), given up on soon.
  static constexpr const char* kServerOutOfReach = "host=127.0.0.1 port=1 dbname=site connect_timeout=2";
  QString watchDir() const { return scratch.filePath("watch"); }
  void startLogger(const sim::LoggerConfig& config = {});

  template <class T>
  T* child(const char* name) {
    T* found = window->findChild<T*>(name);
    if (!found) ADD_FAILURE() << "no widget " << name;
    return found;
  }
  void click(const char* name);
  bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);
  // Neither an update nor the asking of the logger before its question.
  bool waitForIdle(int timeoutMs = 20000);
  // Until everything posted to this thread so far has been handled: a call
  // of our own, queued behind it, has run. Once the threads that might post
  // have ended, "nothing more came" is proven, not waited for.
  bool handlePostedEvents();
  // The report's texts without their time stamps.
  QStringList reportTexts() const;
  QString port() const { return QString::fromStdString(logger->devicePath()); }

  QTemporaryDir scratch;
  std::filesystem::path traceDirectory;  // scratch/traces unless a test names another before open()
  std::function<std::chrono::steady_clock::time_point()> clock;
  std::unique_ptr<sim::SimulatedLogger> logger;
  std::unique_ptr<ui::MainWindow> window;
  std::unique_ptr<ModalPilot> pilot;
};

}  // namespace zorvik::testing
