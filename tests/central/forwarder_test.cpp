// The forwarder between a station's history file and the real server: every
// row arrives once whatever happens to the server or the forwarder, and a
// server that refuses leaves the rows waiting in the file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "central/central_history.h"
#include "forwarding/forwarder.h"
#include "history/sqlite_history.h"
#include "tests/central/server_fixture.h"

namespace zorvik::central::testing {
namespace {

using namespace std::chrono_literals;
using forwarding::Forwarder;
using forwarding::ForwarderStatus;
using history::SqliteHistory;
using history::testing::sampleEnd;
using history::testing::sampleSerial;
using history::testing::sampleStart;

using ForwarderTest = ServerTest;

// Quick retries: the tests wait for events, and a pause of a minute would
// only make them slow.
constexpr Forwarder::Pauses kQuick{50ms, 400ms, 100ms};
constexpr auto kLimit = 60s;  // only reached when something is wrong

// Update n's start, a valid time for every n below 3600.
history::UpdateStart startOf(int n) {
  history::UpdateStart start = sampleStart(n, ::getpid());
  const auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
  start.startUtc = "2026-12-10T13:" + two(n / 60) + ":" + two(n % 60) + ".123Z";
  return start;
}

// One whole update in the file: start, serial number, end.
std::int64_t writeUpdate(SqliteHistory& file, int n) {
  const std::int64_t id = file.updateStarted(startOf(n));
  file.serialNumberRead(id, sampleSerial(n));
  file.updateEnded(id, sampleEnd(n));
  return id;
}

// The server's rows by run id: whether ended and the result text.
std::map<std::string, std::string> serverView(const std::string& server) {
  CentralHistory central(server);
  std::map<std::string, std::string> view;
  for (const RunRecord& r : central.runs({})) view[r.runId] = (r.ended ? "ended: " : "open: ") + r.resultText;
  return view;
}

// The same of the file, every row of it.
std::map<std::string, std::string> localView(SqliteHistory& file) {
  std::map<std::string, std::string> view;
  for (const history::OutboxRow& r : file.unsentRows(100000)) {
    view[r.runId] = (r.row.end ? "ended: " + r.row.end->resultText : std::string("open: "));
  }
  return view;
}

TEST_F(ForwarderTest, RowsWrittenWhileTheServerIsDownGoOnceItComesUp) {
  SqliteHistory file(this->file());
  ASSERT_TRUE(Cluster::stop());
  for (int n = 0; n < 3; ++n) writeUpdate(file, n);
  const std::map<std::string, std::string> written = localView(file);
  {
    Forwarder forwarder(this->file(), server(), kQuick);
    const ForwarderStatus down =
        forwarder.waitUntil([](const ForwarderStatus& s) { return !s.problem.empty(); }, kLimit);
    EXPECT_EQ(down.cause, Cause::CannotConnect) << down.problem;
    EXPECT_EQ(down.waiting, 3u);
    EXPECT_EQ(forwarding::statusLine(down), "central history: 3 waiting (cannot connect)");
    ASSERT_TRUE(Cluster::start());
    const ForwarderStatus up = forwarder.sync(kLimit);
    EXPECT_EQ(up.waiting, 0u) << up.problem;
    EXPECT_EQ(up.sent, 3u);
    EXPECT_EQ(forwarding::statusLine(up), "");
  }
  EXPECT_EQ(file.unsentCount(), 0u);
  EXPECT_EQ(serverView(server()), written);
}

// Eight loggers of a station writing at once while the server goes away in
// the middle and comes back: each row on the server once, as the file has it.
TEST_F(ForwarderTest, ServerStoppedAndStartedDuringAnEightLoggerStationGetsEveryRowOnce) {
  auto file = std::make_shared<SqliteHistory>(this->file());
  Forwarder forwarder(this->file(), server(), kQuick);
  const auto station = [&](int round) {
    std::vector<std::thread> loggers;
    for (int port = 0; port < 8; ++port) {
      loggers.emplace_back([&, port] {
        for (int k = 0; k < 3; ++k) writeUpdate(*file, round * 100 + port * 10 + k);
      });
    }
    for (std::thread& t : loggers) t.join();
  };
  station(0);
  forwarder.waitUntil([](const ForwarderStatus& s) { return s.sent >= 5; }, kLimit);
  ASSERT_TRUE(Cluster::stop());
  station(1);
  const ForwarderStatus down = forwarder.waitUntil(
      [](const ForwarderStatus& s) { return s.cause == Cause::CannotConnect && !s.problem.empty(); }, kLimit);
  EXPECT_GT(down.waiting, 0u);
  ASSERT_TRUE(Cluster::start());
  const ForwarderStatus up = forwarder.sync(kLimit);
  EXPECT_EQ(up.waiting, 0u) << up.problem;
  EXPECT_EQ(serverRows(), 48u);
  const std::map<std::string, std::string> onServer = serverView(server());
  EXPECT_EQ(onServer.size(), 48u);
  for (const auto& [runId, view] : onServer) EXPECT_TRUE(view.starts_with("ended: result of update")) << view;
}

// The forwarder is killed after the server took a row and before the file
// marked it sent: the next forwarder sends it again, and it stays one row.
TEST_F(ForwarderTest, KilledBetweenTheServersInsertAndTheLocalMarkLeavesNoDuplicate) {
  {
    SqliteHistory file(this->file());
    for (int n = 0; n < 4; ++n) writeUpdate(file, n);
  }
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    SqliteHistory file(this->file());
    CentralHistory central(server());
    central.prepareSchema();
    for (const history::OutboxRow& row : file.unsentRows(2)) central.upsert(forwarding::runRecord(row));
    ::kill(::getpid(), SIGKILL);  // before any mark
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_EQ(serverRows(), 2u) << "the server took two rows";
  SqliteHistory file(this->file());
  ASSERT_EQ(file.unsentCount(), 4u) << "and the file never heard";
  const std::map<std::string, std::string> written = localView(file);

  Forwarder forwarder(this->file(), server(), kQuick);
  EXPECT_EQ(forwarder.sync(kLimit).waiting, 0u);
  EXPECT_EQ(serverView(server()), written);
  EXPECT_EQ(file.unsentCount(), 0u);
}

// Two stations, each with its own file, sending into one new database at the
// same moment: both make the tables at once, and no row is lost.
TEST_F(ForwarderTest, TwoStationsAtOnceIntoOneServer) {
  SqliteHistory first(file("first.sqlite"));
  SqliteHistory second(file("second.sqlite"));
  for (int n = 0; n < 20; ++n) {
    writeUpdate(first, n);
    writeUpdate(second, 100 + n);
  }
  std::map<std::string, std::string> expected = localView(first);
  expected.merge(localView(second));
  {
    Forwarder a(file("first.sqlite"), server(), kQuick);
    Forwarder b(file("second.sqlite"), server(), kQuick);
    const ForwarderStatus doneA = a.sync(kLimit);
    const ForwarderStatus doneB = b.sync(kLimit);
    EXPECT_EQ(doneA.waiting, 0u) << doneA.problem;
    EXPECT_EQ(doneB.waiting, 0u) << doneB.problem;
  }
  EXPECT_EQ(serverView(server()), expected);
  EXPECT_EQ(admin().text("SELECT count(*) FROM schema_version"), "1") << "the tables were made once";
}

// A row sent while its update ran, ended later by its own program: the
// server's row is ended, still one.
TEST_F(ForwarderTest, ARowSentOpenIsEndedOnTheServerWhenItsUpdateEnds) {
  SqliteHistory file(this->file());
  Forwarder forwarder(this->file(), server(), kQuick);
  const std::int64_t id = file.updateStarted(sampleStart(1, ::getpid()));
  file.serialNumberRead(id, sampleSerial(1));
  ASSERT_EQ(forwarder.sync(kLimit).waiting, 0u);
  std::map<std::string, std::string> open = serverView(server());
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.begin()->second, "open: ");

  file.updateEnded(id, sampleEnd(1));
  ASSERT_EQ(forwarder.sync(kLimit).waiting, 0u);
  const std::map<std::string, std::string> ended = serverView(server());
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended.begin()->first, open.begin()->first);
  EXPECT_EQ(ended.begin()->second, "ended: result of update 1");
}

// A server that refuses for a reason no waiting mends: sync gives up at once
// with the cause, nothing reaches the server, and the rows wait in the file.
TEST_F(ForwarderTest, RefusingServersLeaveTheRowsWaitingAndSayWhy) {
  struct Case {
    const char* name;
    const char* before;  // as the owner, on the test's database
    const char* extra;   // added to the server setting
    Cause cause;
  };
  const Case cases[] = {
      {"wrong password", "", " password=Wrong-Secret-42", Cause::LoginRefused},
      {"reader role", "DROP ROLE IF EXISTS zorvik_reader; CREATE ROLE zorvik_reader LOGIN PASSWORD 'Rd-Secret-3'",
       " user=zorvik_reader password=Rd-Secret-3", Cause::NoPermission},
      {"newer schema",
       "CREATE TABLE schema_version (version integer); INSERT INTO schema_version VALUES (9); "
       "CREATE TABLE update_runs (run_id uuid PRIMARY KEY)",
       "", Cause::NewerSchema},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      AdminConnection reset;
      ASSERT_TRUE(reset.execute("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)"));
      ASSERT_TRUE(reset.execute("CREATE DATABASE " + database_));
    }
    if (c.cause != Cause::NewerSchema) {
      CentralHistory owner(server());
      owner.prepareSchema();
      ASSERT_TRUE(admin().execute("GRANT SELECT ON ALL TABLES IN SCHEMA public TO PUBLIC"));
    }
    if (*c.before != '\0') {
      ASSERT_TRUE(admin().execute(c.before));
    }
    const std::string name = std::string("outbox-") + std::to_string(static_cast<int>(c.cause)) + ".sqlite";
    SqliteHistory outbox(file(name));
    for (int n = 0; n < 2; ++n) writeUpdate(outbox, n);
    Forwarder forwarder(file(name), server() + c.extra, kQuick);
    const auto started = std::chrono::steady_clock::now();
    const ForwarderStatus refused = forwarder.sync(kLimit);
    EXPECT_LT(std::chrono::steady_clock::now() - started, kLimit / 2) << "sync waited for what waiting cannot mend";
    EXPECT_EQ(refused.cause, c.cause) << refused.problem;
    EXPECT_EQ(refused.waiting, 2u);
    EXPECT_EQ(refused.problem.find("Secret"), std::string::npos) << refused.problem;
    EXPECT_EQ(forwarding::statusLine(refused), "central history: 2 waiting (" + causeText(c.cause) + ")");
    EXPECT_EQ(outbox.unsentCount(), 2u);
    EXPECT_EQ(admin().text("SELECT count(*) FROM update_runs"), "0");
  }
}

}  // namespace
}  // namespace zorvik::central::testing
