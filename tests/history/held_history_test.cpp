// A history file another program holds (a second station writing, someone
// browsing it with sqlite3 in a transaction) when an update ends: the update
// is not held up by it, its end is kept and written once the file is free,
// and its row ends "finished" rather than "interrupted".
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/run_request.h"
#include "history/history_recorder.h"
#include "history/sqlite_history.h"
#include "session/update_recorder.h"
#include "tests/history/history_fixture.h"

namespace zorvik::history::testing {
namespace {

using namespace std::chrono_literals;

session::UpdateEnding passed(std::uint32_t serial) {
  session::UpdateEnding ending;
  ending.summary.serialNumber = serial;
  ending.summary.updateClass = 0x6601;
  ending.summary.applicationVersion = 0x0614;
  ending.summary.imageSent = true;
  ending.finalText = "Update ZorvikB V6.26 succesfully completed.";
  ending.duration = 1234ms;
  return ending;
}

class HeldHistory : public TempFolder {
 protected:
  engine::RunRequest request() const {
    engine::RunRequest r;
    r.port = "/dev/ttyUSB0";
    return r;
  }
  RowState stateOfOnlyRow() {
    const auto rows = SqliteHistory(file()).rows();
    EXPECT_EQ(rows.size(), 1u);
    return rows.empty() ? RowState::Unknown : rows.front().state;
  }
};

TEST_F(HeldHistory, TheEndOfAnUpdateWaitsInMemoryUntilTheFileIsFree) {
  const HistoryRecorders recorders(file(), "cli", "ana", 20ms, 0ms);
  const auto recorder = recorders.make();
  ASSERT_EQ(recorder->updateStarted(request()), std::nullopt);

  RawDatabase other(file());
  ASSERT_TRUE(other.execute("BEGIN EXCLUSIVE"));
  // Told while the other program still holds the file: it did not wait
  // for it to let go.
  const std::optional<std::string> said = recorder->updateEnded(request(), passed(100200));
  ASSERT_TRUE(said.has_value()) << "the user learns the record waits";
  EXPECT_NE(said->find("kept and written as soon as the file can be written"), std::string::npos) << *said;
  EXPECT_EQ(said->find("the update goes on"), std::string::npos) << "it has ended: " << *said;
  EXPECT_FALSE(recorders.waitUntilWritten(100ms)) << "written through another program's lock";
  EXPECT_TRUE(recorders.writeProblem().has_value());

  ASSERT_TRUE(other.execute("COMMIT"));
  ASSERT_TRUE(recorders.waitUntilWritten(10s)) << recorders.writeProblem().value_or("");
  EXPECT_EQ(recorders.writeProblem(), std::nullopt);
  const auto rows = SqliteHistory(file()).rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, RowState::Finished);
  EXPECT_EQ(rows[0].serialNumber, 100200u);
  ASSERT_TRUE(rows[0].end.has_value());
  EXPECT_EQ(rows[0].end->resultText, "Update ZorvikB V6.26 succesfully completed.");
  EXPECT_EQ(rows[0].end->imageSent, true);
}

// The serial number is in the row from the moment it was read, so that an
// update that never ends (killed, the machine off) still names its logger.
TEST_F(HeldHistory, TheSerialNumberIsWrittenAsSoonAsItIsRead) {
  const HistoryRecorders recorders(file(), "cli", "ana", 20ms, 0ms);
  const auto recorder = recorders.make();
  ASSERT_EQ(recorder->updateStarted(request()), std::nullopt);
  EXPECT_EQ(recorder->serialNumberRead(request(), 4000000001u), std::nullopt);
  ASSERT_TRUE(recorders.waitUntilWritten(10s));
  const auto rows = SqliteHistory(file()).rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, RowState::Running);
  EXPECT_EQ(rows[0].serialNumber, 4000000001u);
  EXPECT_EQ(rows[0].start.operatorName, "ana");
}

// A free file: nothing is said, and the row is complete when updateEnded
// returns (no reader of the history sees a half-ended update afterwards).
TEST_F(HeldHistory, AFreeFileIsWrittenAtOnce) {
  const HistoryRecorders recorders(file(), "cli", "", 20ms, 0ms);
  const auto recorder = recorders.make();
  ASSERT_EQ(recorder->updateStarted(request()), std::nullopt);
  EXPECT_EQ(recorder->updateEnded(request(), passed(7)), std::nullopt);
  EXPECT_EQ(stateOfOnlyRow(), RowState::Finished);
}

// Another process holds the file while updates start (a station plugging
// several loggers, a command line with several ports): no start waits for
// it or is lost. Each row is written, in order, with what came after its
// start, once the file is free.
TEST_F(HeldHistory, StartsWaitInMemoryWhileAnotherProcessHoldsTheFile) {
  SqliteHistory{file()};  // an existing history, as another program finds it
  LockHolder other(file());
  ASSERT_TRUE(other.held());
  const HistoryRecorders recorders(file(), "station", "ana", 20ms, 0ms);
  const auto first = recorders.make();
  const auto second = recorders.make();
  EXPECT_EQ(first->updateStarted(request()), std::nullopt) << "a start that waits is no problem yet";
  EXPECT_EQ(second->updateStarted(request()), std::nullopt);
  EXPECT_EQ(first->serialNumberRead(request(), 100200), std::nullopt);
  const std::optional<std::string> said = first->updateEnded(request(), passed(100200));
  ASSERT_TRUE(said.has_value()) << "the user learns the record waits";
  EXPECT_NE(said->find("kept and written as soon as the file can be written"), std::string::npos) << *said;
  EXPECT_EQ(second->serialNumberRead(request(), 100201), std::nullopt);
  EXPECT_TRUE(SqliteHistory(file()).rows().empty()) << "written through another program's lock";

  other.release();
  ASSERT_TRUE(recorders.waitUntilWritten(10s)) << recorders.writeProblem().value_or("");
  auto rows = SqliteHistory(file()).rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].serialNumber, 100200u) << "the first start is the first row";
  EXPECT_EQ(rows[1].state, RowState::Finished);
  EXPECT_EQ(rows[0].serialNumber, 100201u);
  EXPECT_EQ(rows[0].state, RowState::Running);
  EXPECT_EQ(second->updateEnded(request(), passed(100201)), std::nullopt);
  rows = SqliteHistory(file()).rows();
  EXPECT_EQ(rows[0].state, RowState::Finished);
}

// What is said at the end of a program must hold afterwards: a record
// called lost is never written after all, and one written late is not
// called lost.
TEST_F(HeldHistory, ARecordIsCalledLostOnlyWhenNothingWillWriteIt) {
  for (const bool freedDuringTheWait : {true, false}) {
    SCOPED_TRACE(freedDuringTheWait ? "the other program lets go while the program ends" : "it holds on");
    fs::remove(file());
    const HistoryRecorders recorders(file(), "cli", "ana", 20ms, 0ms);
    const auto recorder = recorders.make();
    ASSERT_EQ(recorder->updateStarted(request()), std::nullopt);
    ASSERT_TRUE(recorders.waitUntilWritten(10s));
    LockHolder other(file());
    ASSERT_TRUE(other.held());
    ASSERT_TRUE(recorder->updateEnded(request(), passed(100200)).has_value());

    std::size_t lost = 99;
    std::thread ending([&] { lost = recorders.close(freedDuringTheWait ? 10s : 100ms); });
    if (freedDuringTheWait) other.release();
    ending.join();
    other.release();
    const auto rows = SqliteHistory(file()).rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(lost, freedDuringTheWait ? 0u : 1u);
    EXPECT_EQ(rows[0].state, lost == 0 ? RowState::Finished : RowState::Running)
        << "what was said (" << lost << " lost) and what the file holds disagree";
  }
}

// Someone removes the history's folder while an update runs: the end goes
// into a file no one will find again, which is a lost record and is said,
// as is the loss of every later record.
TEST_F(HeldHistory, AHistoryRemovedDuringAnUpdateIsSaidToBeLost) {
  const std::string path = (folder_ / "sub" / "history.sqlite").string();
  const HistoryRecorders recorders(path, "cli", "ana", 20ms, 0ms);
  const auto recorder = recorders.make();
  ASSERT_EQ(recorder->updateStarted(request()), std::nullopt);
  EXPECT_EQ(recorder->serialNumberRead(request(), 100200), std::nullopt);
  ASSERT_TRUE(recorders.waitUntilWritten(10s));
  fs::remove_all(folder_ / "sub");

  const std::optional<std::string> said = recorder->updateEnded(request(), passed(100200));
  ASSERT_TRUE(said.has_value()) << "lost without a word";
  EXPECT_NE(said->find("the record of this update is lost"), std::string::npos) << *said;
  EXPECT_NE(said->find("removed or moved away"), std::string::npos) << *said;
  EXPECT_TRUE(recorders.waitUntilWritten(10s)) << "nothing left to try again";

  const std::optional<std::string> next = recorder->updateStarted(request());
  ASSERT_TRUE(next.has_value()) << "the next update is not recorded either";
  EXPECT_NE(next->find("cannot be kept"), std::string::npos) << *next;
  EXPECT_EQ(recorders.close(0ms), 0u) << "said already, not again at the end";
}

// What the session and the station tell the recorder becomes the row's
// kind: a station's port busy elsewhere was skipped, a "read info only"
// read the info; neither failed a logger.
TEST_F(HeldHistory, RowsSayWhatTheyRecord) {
  const HistoryRecorders recorders(file(), "station", "ana", 20ms, 0ms);
  const auto recorder = recorders.make();
  session::UpdateEnding skipped;
  skipped.outcome = 10;
  skipped.finalText = "busy elsewhere";
  skipped.skipped = true;
  engine::RunRequest readInfo = request();
  readInfo.options.readInfoOnly = true;
  session::UpdateEnding infoRead;
  infoRead.outcome = 70;
  const struct {
    engine::RunRequest request;
    session::UpdateEnding ending;
    ResultKind kind;
  } cases[] = {
      {request(), skipped, ResultKind::Skipped},
      {readInfo, infoRead, ResultKind::ReadInfo},
      {request(), passed(7), ResultKind::Update},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(recorder->updateStarted(c.request), std::nullopt);
    ASSERT_EQ(recorder->updateEnded(c.request, c.ending), std::nullopt);
    const auto rows = SqliteHistory(file()).rows();
    ASSERT_TRUE(rows.front().end.has_value());
    EXPECT_EQ(rows.front().end->kind, c.kind);
    EXPECT_EQ(rows.front().end->resultCode, c.ending.outcome);
  }
}

// A window that is only opened, or whose list is only looked at, makes no
// history file and no folder for it: the first update does.
TEST_F(HeldHistory, NothingIsMadeBeforeTheFirstUpdate) {
  const std::string path = (folder_ / "sub" / "history.sqlite").string();
  const HistoryRecorders recorders(path, "window", "", 20ms, 0ms);
  const auto recorder = recorders.make();
  EXPECT_TRUE(recorders.rows().empty());
  EXPECT_FALSE(fs::exists(folder_ / "sub"));
  ASSERT_EQ(recorder->updateStarted(request()), std::nullopt);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(recorders.rows().size(), 1u);
}

}  // namespace
}  // namespace zorvik::history::testing
