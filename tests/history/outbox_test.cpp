// The history file as the outbox of a central history: every row has a run
// id of its own, and a row is waiting to be sent until the server confirmed
// its latest write; files of the layout before keep their rows and get ids.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "history/history_support.h"
#include "history/sqlite_history.h"
#include "tests/history/history_fixture.h"

namespace zorvik::history::testing {
namespace {

using OutboxTest = TempFolder;

std::vector<std::string> portsOf(const std::vector<OutboxRow>& rows) {
  std::vector<std::string> ports;
  for (const OutboxRow& r : rows) ports.push_back(r.row.start.port);
  return ports;
}

TEST(RunIdTest, IdsAreWellFormedVersion4UuidsAndDoNotRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = newRunId();
    ASSERT_TRUE(isRunId(id)) << id;
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_TRUE(seen.insert(id).second) << "repeated: " << id;
  }
  for (const char* notAnId : {"", "0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f", "0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9",
                              "0b1c2d3e04f50-4617-8293-a4b5c6d7e8f9", "0b1c2d3e-4f50-4617-8293-a4b5c6d7e8g9"}) {
    EXPECT_FALSE(isRunId(notAnId)) << notAnId;
  }
}

// Each write makes the row wait again; only the confirmation of its latest
// write ends the wait, and a late confirmation of an earlier write (the
// forwarder read the row before its end was written) does not hide the end.
TEST_F(OutboxTest, ARowWaitsUntilItsLatestWriteIsConfirmed) {
  SqliteHistory history(file());
  const std::int64_t first = history.updateStarted(sampleStart(1, ::getpid()));
  history.updateStarted(sampleStart(2, ::getpid()));
  history.updateStarted(sampleStart(3, ::getpid()));
  EXPECT_EQ(portsOf(history.unsentRows(2)), (std::vector<std::string>{sampleStart(1, 0).port, sampleStart(2, 0).port}))
      << "oldest first, no more than asked";
  ASSERT_EQ(history.unsentCount(), 3u);

  std::vector<OutboxRow> sent = history.unsentRows(10);
  for (const OutboxRow& r : sent) history.markSent(r.runId, r.revision);
  EXPECT_EQ(history.unsentCount(), 0u);
  EXPECT_TRUE(history.unsentRows(10).empty());

  const OutboxRow started = sent.front();
  history.serialNumberRead(first, 4242);
  history.updateEnded(first, sampleEnd(1));
  std::vector<OutboxRow> again = history.unsentRows(10);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].runId, started.runId) << "the key stays the row's";
  EXPECT_EQ(again[0].row.end, sampleEnd(1));
  EXPECT_GT(again[0].revision, started.revision);

  history.markSent(started.runId, started.revision);  // a late confirmation of the start
  EXPECT_EQ(history.unsentCount(), 1u);
  history.markSent(again[0].runId, again[0].revision + 1);  // a revision the row never had
  EXPECT_EQ(history.unsentCount(), 1u);
  history.markSent(again[0].runId, again[0].revision);
  EXPECT_EQ(history.unsentCount(), 0u);
}

TEST_F(OutboxTest, EveryRowGetsItsOwnRunIdAndKeepsItAcrossReopening) {
  std::set<std::string> ids;
  {
    SqliteHistory history(file());
    for (int i = 0; i < 5; ++i) history.updateStarted(sampleStart(i, ::getpid()));
    for (const OutboxRow& r : history.unsentRows(10)) {
      EXPECT_TRUE(isRunId(r.runId)) << r.runId;
      ids.insert(r.runId);
    }
  }
  EXPECT_EQ(ids.size(), 5u);
  SqliteHistory reopened(file());
  std::set<std::string> after;
  for (const OutboxRow& r : reopened.unsentRows(10)) after.insert(r.runId);
  EXPECT_EQ(after, ids);
}

// A file of layout 4 keeps every row; each gets a run id of its own and
// waits to be sent, ended or not.
TEST_F(OutboxTest, Layout4RowsGetRunIdsAndWaitToBeSent) {
  {
    SqliteHistory history(file());
    const std::int64_t ended = history.updateStarted(sampleStart(1, ::getpid()));
    history.updateEnded(ended, sampleEnd(1));
    history.updateStarted(sampleStart(2, ::getpid()));
  }
  const std::vector<UpdateRow> before = SqliteHistory(file()).rows();
  {
    RawDatabase raw(file());
    ASSERT_TRUE(
        raw.execute("DROP INDEX updates_by_run_id; DROP INDEX updates_unsent; "
                    "ALTER TABLE updates DROP COLUMN run_id; ALTER TABLE updates DROP COLUMN revision; "
                    "ALTER TABLE updates DROP COLUMN sent_revision; PRAGMA user_version = 4;"));
  }
  SqliteHistory history(file());
  EXPECT_EQ(history.rows(), before);
  const std::vector<OutboxRow> waiting = history.unsentRows(10);
  ASSERT_EQ(waiting.size(), 2u);
  EXPECT_TRUE(isRunId(waiting[0].runId)) << waiting[0].runId;
  EXPECT_TRUE(isRunId(waiting[1].runId)) << waiting[1].runId;
  EXPECT_NE(waiting[0].runId, waiting[1].runId);
  EXPECT_EQ(waiting[0].row.end, sampleEnd(1));
  RawDatabase raw(file());
  EXPECT_EQ(raw.text("PRAGMA user_version"), "5");
  EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace zorvik::history::testing
