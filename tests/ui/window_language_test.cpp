// The windows in the user's language: English, the system's own texts byte
// for byte, unless the locale asks for German; then the windows show German
// while everything written down (the report, the history, its JSON lines)
// stays English.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <sstream>

#include "engine/event_texts.h"
#include "engine/failure_explanation.h"
#include "engine/logger_state_texts.h"
#include "history/history_listing.h"
#include "history/sqlite_history.h"
#include "images/catalogue.h"
#include "session/window_controller.h"
#include "session/time_left.h"
#include "session/update_session.h"
#include "station/counters_line.h"
#include "station/production_station.h"
#include "station/station_policy.h"
#include "tests/ui/ui_fixture.h"
#include "ui/window_language.h"
#include "ui_model/confirmation.h"
#include "ui_model/port_check_text.h"
#include "ui_model/window_design.h"

namespace zorvik::testing {
namespace {

namespace design = ui_model::main_window;

// The catalog for the languages asked for, removed again at the end.
class Language {
 public:
  // Asks ui::installWindowLanguage for a catalog matching the locale list; a null result means
  // English stays, and installed() reports which happened.
  explicit Language(const QStringList& wanted)
      : catalog_(ui::installWindowLanguage(*QCoreApplication::instance(), wanted)) {}
  ~Language() {
    // Taking the catalog out of the application before deleting it brings English back for the
    // tests that follow, which the first assertion of the English test depends on; deleting a null
    // pointer does nothing.
    if (catalog_) QCoreApplication::removeTranslator(catalog_);
    delete catalog_;
  }
  // Copying is forbidden because two copies would each remove and delete the same catalog.
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;
  bool installed() const { return catalog_ != nullptr; }

 private:
  QTranslator* catalog_;
};

// Texts of every kind the session, the station and the engine hand a window,
// put together as they put them together.
std::vector<std::string> writtenTexts() {
  // The same port name runs through every text so that the templates with the port in them get
  // checked.
  const std::string port = "/dev/ttyUSB0";
  std::vector<std::string> texts = {
      engine::presentEvent({engine::kEvSuccess, 0, images::builtInHeader(12)}, port).text,
      engine::presentEvent({engine::kEvError, engine::errorValue(engine::ErrorCode::PortNotReady)}, port).text,
      engine::presentEvent({engine::kEvNoAnswer, 1}, port).text,
      engine::startText(port),
      engine::loggerStateText(engine::LoggerState::Erased),
      session::askingLoggerText(port),
      session::timeLeftText(std::chrono::seconds(75)),
      ui_model::checkingText(port),
      station::stationStoppedLine({}),
      station::imagePolicy({}),
      station::kUnpluggedText,
      station::kAlreadyCurrentText,
  };
  // Two causes with different inputs: Busy with errno 16 and a system message, and NotFound with
  // errno 2 and an empty message.
  const engine::Explanation busy = engine::failureExplanation({link::FailureKind::Busy, 16, "Device busy"});
  const engine::Explanation gone = engine::failureExplanation({link::FailureKind::NotFound, 2, ""});
  // The final message with its cause and fix, as the window gets it.
  texts.push_back(session::messageText(texts[1], busy) + "\n\n" + texts[4]);
  // Index 1 is the PortNotReady error text and index 4 is the erased-logger state text, so these
  // entries combine the error with its cause, its fix and a following line.
  texts.push_back(engine::inWindowWords(session::messageText(texts[1], gone)));
  // The status with a hint after it.
  texts.push_back(texts[2] + " (" + busy.reason + ": " + busy.fix + ")");
  // Each of the three questions adds both of its lines: 12 fixed texts plus 3 combined ones plus 6
  // question lines gives 21 texts.
  for (const session::Question& q : {session::closeQuestion(), station::startQuestion(), station::stopQuestion()}) {
    texts.push_back(q.line1);
    texts.push_back(q.line2);
  }
  return texts;
}

TEST(WindowLanguage, WithoutACatalogEveryTextIsTheEnglishByteForByte) {
  // If an earlier test left a catalog installed, every comparison below would fail for that reason
  // alone, so the test stops here.
  ASSERT_EQ(QCoreApplication::translate(ui::kTextContext, "Update"), "Update") << "a catalog is left installed";
  for (const char* caption :
       {design::kPortLabelCaption, design::kUpdateCaption, design::kCancelCaption, design::kCloseCaption,
        design::kFileCaption, design::kReadInfoOnlyCaption, design::kTraceCaption, design::kProgressName,
        design::kFirmwareEntry, design::kHistoryEntry, design::kCheckPortEntry, ui_model::message_window::kCaption,
        ui_model::report_window::kCaption, ui_model::kConfirmCaption}) {
    // With no catalog, windowText has to return each caption constant unchanged.
    EXPECT_EQ(ui::windowText(caption).toStdString(), caption);
  }
  for (const std::string& text : writtenTexts()) {
    SCOPED_TRACE(text);
    // shownText has to return composed texts unchanged too, including those that contain a port
    // name, numbers or a hint.
    EXPECT_EQ(ui::shownText(text).toStdString(), text);
  }
}

// The cases fix the rule: German is chosen when a "de" entry comes before any "en" entry, and
// other languages such as "fr-FR" are skipped. So "fr-FR,de-AT" gives German, "en-US,de-DE" gives
// English, and "C" or an empty list gives English.
TEST(WindowLanguage, GermanIsTakenOnlyWhereTheLocaleAsksForIt) {
  const struct {
    QStringList wanted;
    bool german;
  } cases[] = {
      {{"de-DE"}, true}, {{"de"}, true}, {{"fr-FR", "de-AT"}, true}, {{"en-US", "de-DE"}, false}, {{"fr-FR"}, false},
      {{"C"}, false},    {{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wanted.join(",").toStdString());
    // A new Language for each case is removed at the end of the loop body, so each case starts
    // with no catalog.
    const Language language(c.wanted);
    EXPECT_EQ(language.installed(), c.german);
    EXPECT_EQ(ui::windowText(design::kUpdateCaption), c.german ? "Aktualisieren" : "Update");
  }
}

TEST(WindowLanguage, GermanTranslatesTemplatesAndKeepsTheirArguments) {
  const Language german({"de-DE"});
  ASSERT_TRUE(german.installed());
  // The expected German keeps "%1" in the port name, which shows the argument is put in once and
  // never expanded again as a placeholder.
  const std::string port = "/dev/ttyUSB%1";  // a name that looks like a placeholder goes in as it is
  const engine::Explanation busy = engine::failureExplanation({link::FailureKind::Busy, 16, "Device busy"});
  const std::string failed =
      engine::presentEvent({engine::kEvError, engine::errorValue(engine::ErrorCode::PortNotReady)}, port).text;
  const struct {
    std::string english;
    // The German is the exact wanted result, so a template that matches but puts an argument in
    // the wrong place fails.
    const char* german;
  } cases[] = {
      {engine::presentEvent({engine::kEvSuccess, 0, images::builtInHeader(12)}, port).text,
       "Update von ZorvikB V6.26 erfolgreich abgeschlossen."},
      {failed, "Abgebrochen, weil die serielle Schnittstelle \"/dev/ttyUSB%1\" nicht bereit ist!"},
      {session::messageText(failed, busy),
       "Abgebrochen, weil die serielle Schnittstelle \"/dev/ttyUSB%1\" nicht bereit ist!\n\n"
       "Ursache: ein anderes Programm belegt die Schnittstelle (Device busy)\n"
       "Abhilfe: schließen Sie das Programm, das sie nutzt (ein Terminalprogramm, ein anderes Update-Programm), und "
       "versuchen Sie es erneut"},
      {engine::presentEvent({engine::kEvNoAnswer, 1}, port).text + " (" + busy.reason + ": " + busy.fix + ")",
       "Update wird wegen eines Kommunikationsfehlers wiederholt! (ein anderes Programm belegt die Schnittstelle "
       "(Device busy): schließen Sie das Programm, das sie nutzt (ein Terminalprogramm, ein anderes "
       "Update-Programm), und versuchen Sie es erneut)"},
      {session::timeLeftText(std::chrono::seconds(75)), "noch 1:15"},
      {session::askingLoggerText(port), "Frage den Logger an /dev/ttyUSB%1, wer er ist ..."},
      // A text no template fits is shown as written.
      {"ZorvikB V6.26", "ZorvikB V6.26"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    EXPECT_EQ(ui::shownText(c.english).toStdString(), c.german);
  }
}

// Every text of the catalog is translated, and every text the windows show
// of their own has an entry: a German window shows no English by oversight.
TEST(WindowLanguage, TheGermanCatalogCoversTheWindowsTexts) {
  // The bare code "de" is enough to install the catalog, as the locale cases show.
  const Language german({"de"});
  ASSERT_TRUE(german.installed());
  for (const std::string& text : writtenTexts()) {
    SCOPED_TRACE(text);
    // Each of the 21 written texts has to change when shown in German; any text that comes back
    // unchanged has no catalog entry.
    EXPECT_NE(ui::shownText(text).toStdString(), text);
  }
}

// Gives the German tests their own fixture name on top of UiTest's window, pilot and logger
// helpers.
class GermanWindowTest : public UiTest {};

TEST_F(GermanWindowTest, AnUpdateShowsGermanWhileTheReportHistoryAndJsonStayEnglish) {
  const Language german({"de-DE"});
  ASSERT_TRUE(german.installed());
  startLogger();
  open();
  // The window's own captions are checked before anything runs, straight after open() builds them
  // under the German catalog.
  EXPECT_EQ(child<QPushButton>(roles::kUpdateButton)->text(), "Aktualisieren");
  EXPECT_EQ(child<QPushButton>(roles::kCloseButton)->text(), "Schließen");
  EXPECT_EQ(child<QCheckBox>(roles::kReadInfoOnlyBox)->text(), "Nur Info lesen");
  EXPECT_EQ(child<QAction>(roles::kHistoryAction)->text(), "Verlauf");
  child<QComboBox>(roles::kPortBox)->setEditText(port());
  // The pilot answers the confirmation with the German button text, so the update goes ahead only
  // if the buttons were translated.
  pilot->answers = {"Ja"};
  click(roles::kUpdateButton);
  // Waiting for the start first, then for idle, keeps a window that never starts from passing as
  // already idle; idle may take up to 60000 ms.
  ASSERT_TRUE(waitFor([this] { return window->running(); }));
  ASSERT_TRUE(waitForIdle(60000));

  // Exactly one confirmation and one message: the update asked once and reported once.
  ASSERT_EQ(pilot->questions.size(), 1u);
  EXPECT_EQ(pilot->questions[0].title, "Bestätigen");
  EXPECT_EQ(pilot->questions[0].buttons, QStringList({"Ja", "Nein"}));
  ASSERT_EQ(pilot->messages.size(), 1u);
  const QString success = "Update von ZorvikB V6.26 erfolgreich abgeschlossen.";
  EXPECT_EQ(pilot->messages[0].text, success);
  EXPECT_EQ(window->statusText(), success);

  // The report, the history and the JSON must hold this English result exactly as the engine
  // writes it, while the window shows the German text above.
  const char* english = "Update ZorvikB V6.26 succesfully completed.";
  const QStringList report = reportTexts();
  ASSERT_FALSE(report.isEmpty());
  // The report starts with the English start line, with the port put in.
  EXPECT_EQ(report.first(), QString("Start at serial port \"%1\"").arg(port()));
  EXPECT_TRUE(report.contains("Vector table is programmed."));
  EXPECT_EQ(report.last(), english);

  // The history file is opened by its file-system name, so the check reads what was stored on
  // disk.
  history::SqliteHistory store(QFile::encodeName(historyFile()).toStdString());
  const auto rows = store.rows();
  ASSERT_EQ(rows.size(), 1u);
  // A stored end means the run was finished in the history, not just begun.
  ASSERT_TRUE(rows[0].end.has_value());
  EXPECT_EQ(rows[0].end->resultText, english);
  std::ostringstream json;
  history::writeJsonLines(json, rows, "2026-12-12T00:00:00Z");
  // The English result has to show up as a quoted JSON string; the full output is printed when it
  // does not.
  EXPECT_NE(json.str().find(std::string("\"") + english + "\""), std::string::npos) << json.str();
}

}  // namespace
}  // namespace zorvik::testing
