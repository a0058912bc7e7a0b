// A PC without a server (a Windows PC: its build has no libpq) writes its
// history to a file with --history-export, by the same code on every
// platform; a Linux PC imports it into the real server with
// --history-import. Rows are keyed by run id and revision there, so a file
// imported twice adds nothing and a later end of a row updates it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "central/central_history.h"
#include "forwarding/forwarder.h"
#include "history/sqlite_history.h"
#include "tests/central/server_fixture.h"
#include "tests/history/history_fixture.h"
#include "tests/support/cli_runner.h"
#include "tests/support/json_reader.h"

namespace zorvik::central::testing {
namespace {

using history::testing::sampleEnd;
using history::testing::sampleSerial;
using history::testing::sampleStart;
using zorvik::testing::CliResult;
using zorvik::testing::JsonReader;
using zorvik::testing::runCliHere;

history::UpdateStart startOf(int n) {
  history::UpdateStart start = sampleStart(n, ::getpid());
  // Each n gets its own minute, so n = 3 gives minute "03" and seconds "00.123"; only n from 0 to
  // 9 keeps the minute two digits.
  start.startUtc = "2026-12-10T13:0" + std::to_string(n) + ":00.123Z";
  return start;
}

std::vector<std::string> linesOf(const std::string& path) {
  // Binary mode keeps any carriage return in the line; a file that cannot be opened yields no
  // lines, just as an empty one does.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<RunRecord> byRunId(std::vector<RunRecord> runs) {
  // The server and the history file may return rows in any order, so both sides are sorted by run
  // id before they are compared.
  std::sort(runs.begin(), runs.end(), [](const RunRecord& a, const RunRecord& b) { return a.runId < b.runId; });
  return runs;
}

class HistoryFileTest : public CommandLineServerTest {
 protected:
  // Export reads the test's own history file db_; import writes to the test's database. Neither is
  // given a port.
  CliResult exportTo(const std::string& name) {
    return runCliHere({"--history-db", db_, "--history-export", file(name)});
  }
  CliResult importFrom(const std::string& name) {
    return runCliHere({"--history-server", server(), "--history-import", file(name)});
  }
  // What the forwarder would send of the local rows not yet handed on.
  std::vector<RunRecord> waitingRecords() {
    std::vector<RunRecord> runs;
    // The history file is opened anew on each call, so it sees the rows an export has just marked;
    // 100 is well above the three rows these tests write.
    for (const history::OutboxRow& row : history::SqliteHistory(db_).unsentRows(100)) {
      runs.push_back(forwarding::runRecord(row));
    }
    return byRunId(runs);
  }
  // An empty filter asks for every run on the server.
  std::vector<RunRecord> onServer() { return byRunId(CentralHistory(server()).runs({})); }
};

TEST_F(HistoryFileTest, ExportedRowsReachTheServerOnceHoweverOftenTheFileIsImported) {
  {
    history::SqliteHistory local(db_);
    for (int n = 1; n <= 3; ++n) {
      const std::int64_t id = local.updateStarted(startOf(n));
      local.serialNumberRead(id, sampleSerial(n));
      if (n != 3) local.updateEnded(id, sampleEnd(n));  // the third still runs
    }
  }
  // Taken before the export, because the export marks these rows handed on and unsentRows would
  // then return none.
  const std::vector<RunRecord> expected = waitingRecords();
  ASSERT_EQ(expected.size(), 3u);

  const CliResult first = exportTo("first.jsonl");
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "history export: 3 rows written to " + file("first.jsonl") + "\n");
  const std::vector<std::string> lines = linesOf(file("first.jsonl"));
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) {
    const auto object = JsonReader::object(line);
    ASSERT_TRUE(object) << line;
    EXPECT_EQ(object->at("type").text, "history");
    EXPECT_EQ(object->at("schema").text, "2");
  }
  EXPECT_TRUE(waitingRecords().empty()) << "exported rows are marked handed on";

  const CliResult again = exportTo("again.jsonl");
  ASSERT_EQ(again.status, 0) << again.err;
  // The second export still succeeds but writes an empty file.
  EXPECT_TRUE(linesOf(file("again.jsonl")).empty()) << "nothing new since the first export";

  // The second round must leave the server exactly as the first did, although the command still
  // reports 3 rows imported.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("import " + std::to_string(round));
    const CliResult r = importFrom("first.jsonl");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "central history: 3 rows imported from " + file("first.jsonl") + "\n");
    EXPECT_EQ(onServer(), expected) << "every row once, every field as the forwarder would send it";
  }
}

TEST_F(HistoryFileTest, TheLaterEndOfAnExportedRowIsExportedAgainAndUpdatesTheServer) {
  history::SqliteHistory local(db_);
  const std::int64_t running = local.updateStarted(startOf(1));
  const std::int64_t other = local.updateStarted(startOf(2));
  // One run stays open and one has ended; both go out in the first export.
  local.updateEnded(other, sampleEnd(2));
  ASSERT_EQ(exportTo("before.jsonl").status, 0);
  ASSERT_EQ(importFrom("before.jsonl").status, 0);
  ASSERT_EQ(onServer().size(), 2u);

  // Ending the open run makes it unsent again, so the next export carries it and nothing else.
  local.serialNumberRead(running, sampleSerial(1));
  local.updateEnded(running, sampleEnd(1));
  const std::vector<RunRecord> ended = waitingRecords();
  ASSERT_EQ(ended.size(), 1u) << "only the row that changed waits";

  const CliResult r = exportTo("after.jsonl");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesOf(file("after.jsonl")).size(), 1u);
  ASSERT_EQ(importFrom("after.jsonl").status, 0);
  // The older file imported late must not take the end back.
  ASSERT_EQ(importFrom("before.jsonl").status, 0);
  // After the newer file and then the older one, the server must still hold the ended row exactly
  // as the forwarder would send it.
  const std::vector<RunRecord> runs = onServer();
  ASSERT_EQ(runs.size(), 2u);
  const auto found =
      std::find_if(runs.begin(), runs.end(), [&](const RunRecord& x) { return x.runId == ended[0].runId; });
  ASSERT_NE(found, runs.end());
  EXPECT_EQ(*found, ended[0]);
  EXPECT_TRUE(found->ended);
}

// One bad line refuses the whole file, naming the line; the good rows before
// it are not sent either.
TEST_F(HistoryFileTest, AMalformedLineRefusesTheFileWithItsLineNumberAndImportsNothing) {
  {
    history::SqliteHistory local(db_);
    // Two ended updates without a serial number, giving two good lines to build the bad third line
    // from.
    for (int n = 1; n <= 2; ++n) local.updateEnded(local.updateStarted(startOf(n)), sampleEnd(n));
  }
  ASSERT_EQ(exportTo("good.jsonl").status, 0);
  const std::vector<std::string> good = linesOf(file("good.jsonl"));
  ASSERT_EQ(good.size(), 2u);
  // Each bad line is a variant of the second good line; if `from` is missing, a failure is
  // recorded and the line is returned unchanged.
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string line = good[1];
    const std::size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
  };
  struct Case {
    const char* name;
    std::string third;  // after the two good lines and an empty one
    const char* problem;
  };
  // For "revision 0" and "a wrong kind", the original key is renamed ("r", "x") so the bad value
  // inserted before it is the one the reader sees.
  const std::vector<Case> cases = {
      {"cut short", good[1].substr(0, good[1].size() / 2), "not a JSON object"},
      {"no run id", replaced("\"runId\":", "\"runID\":"), "\"runId\" is missing"},
      {"not a run id", replaced("\"runId\":\"", "\"runId\":\"x"), "\"runId\" is not a run id"},
      {"revision 0", replaced("\"revision\":", "\"revision\":0,\"r\":"), "\"revision\" is not a whole number"},
      {"another line type", replaced("\"type\":\"history\"", "\"type\":\"result\""), "not a row of the update history"},
      {"a wrong kind", replaced("\"resultCode\":", "\"resultCode\":\"0\",\"x\":"), "\"resultCode\" is not a whole"},
  };
  // The tables are made first, so that serverRows can count update_runs and a refused import shows
  // zero rows rather than a failed query.
  CentralHistory(server()).prepareSchema();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file("bad.jsonl"), std::ios::binary | std::ios::trunc) << good[0] << "\n"
                                                                         << good[1] << "\n\n"
                                                                         << c.third << "\n";
    const CliResult r = importFrom("bad.jsonl");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("\"" + file("bad.jsonl") + "\" line 4: " + c.problem), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing imported"), std::string::npos) << r.err;
    // Zero rows proves that the two good lines before the bad one were not sent.
    EXPECT_EQ(serverRows(), 0u);
  }
}

}  // namespace
}  // namespace zorvik::central::testing
