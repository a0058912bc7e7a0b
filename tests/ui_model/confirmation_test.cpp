// The one confirmation box both kinds of window ask with.
#include <gtest/gtest.h>

#include "session/update_session.h"
#include "station/station_policy.h"
#include "ui_model/confirmation.h"

namespace zorvik::ui_model {
namespace {

TEST(ConfirmationTest, EachWindowsQuestionsWithTheirTextAndTheAnswerOfReturn) {
  struct Case {
    const char* name;
    ConfirmationBox box;
    Answer defaultAnswer;
    std::string windowsText;  // one text area, lines broken as a static control breaks them
    std::string qtLines;      // the lines alone; the detail goes under them
  };
  const session::Question named{"Do you save your measurements ?", "Do you really continue without saving ?",
                                "/dev/ttyUSB0: ZorvikB, serial 4711, 6.20 -> 6.26"};
  const session::Question oneLine{"Stop now? The logger is left without working firmware", ""};
  const session::Question markup{"<b>Port</b> \"COM&1\" <i>", "Do you really continue ?"};
  const Case cases[] = {
      {"update question naming the logger", mainWindowConfirmation(named), Answer::Yes,
       "Do you save your measurements ?\r\nDo you really continue without saving ?\r\n\r\n"
       "/dev/ttyUSB0: ZorvikB, serial 4711, 6.20 -> 6.26",
       "Do you save your measurements ?\nDo you really continue without saving ?"},
      {"a question of one line", mainWindowConfirmation(oneLine), Answer::Yes,
       "Stop now? The logger is left without working firmware",
       "Stop now? The logger is left without working firmware"},
      // Shown as written: nothing in the description turns it into markup.
      {"text that looks like markup", mainWindowConfirmation(markup), Answer::Yes,
       "<b>Port</b> \"COM&1\" <i>\r\nDo you really continue ?", "<b>Port</b> \"COM&1\" <i>\nDo you really continue ?"},
      // Starting a station erases every logger plugged in: Return says no.
      {"station start", stationConfirmation(station::startQuestion()), Answer::No,
       "Every logger plugged in will be updated; its measurements are erased.\r\nDo you really start the station ?",
       "Every logger plugged in will be updated; its measurements are erased.\nDo you really start the station ?"},
      {"station stop", stationConfirmation(station::stopQuestion()), Answer::No,
       "Updates are running; a logger stopped now stays in its bootloader until it is updated again.\r\n"
       "Do you really stop the station ?",
       "Updates are running; a logger stopped now stays in its bootloader until it is updated again.\n"
       "Do you really stop the station ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.box.defaultAnswer, c.defaultAnswer);
    EXPECT_EQ(boxText(c.box, "\r\n"), c.windowsText);
    EXPECT_EQ(questionLines(c.box, "\n"), c.qtLines);
  }
}

}  // namespace
}  // namespace zorvik::ui_model
