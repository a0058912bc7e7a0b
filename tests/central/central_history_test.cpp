// The central history on a real server: its tables made once and never
// touched when current or newer, one row per run however often it is sent,
// and every failure one line that names the server and the cause and never
// the password.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "central/central_history.h"
#include "tests/central/server_fixture.h"

namespace zorvik::central::testing {
namespace {

using CentralHistoryTest = ServerTest;

// Every field set, none like another; texts that string-built SQL would break on.
RunRecord fullRun(std::int64_t revision, bool ended) {
  // Each call describes the same run, with the same runId, at the revision given. With `ended`
  // false it stops after the fields a started run has, so a started record and an ended one differ
  // in every end field.
  RunRecord r;
  r.runId = "0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9";
  r.revision = revision;
  r.startUtc = "2026-12-10T13:10:55.123Z";
  r.host = "station-3";
  r.pid = 4'000'000'001;
  // A single quote and an SQL comment marker. Text pasted into a statement would break it, and
  // comparing what runs() returns shows the text stored exactly as given.
  r.port = "/dev/ttyUSB0'); DROP TABLE update_runs; --";
  // Ends in non-ASCII bytes, which must round-trip unchanged.
  r.adapterSerial = "FT6Z0K\xC3\x9C";
  r.frontEnd = "station";
  r.operatorName = "ana";
  // 4294967294 and the pid 4000000001 both exceed 2147483647, the largest signed 32-bit value, so
  // they fail if either column is stored as signed 32-bit.
  r.serialNumber = 4294967294u;
  if (!ended) return r;
  r.ended = true;
  r.deviceClass = 0xFFFE;
  r.appVersionBefore = 0x0588;
  r.imageChosen = true;
  r.imageVersionHigh = 6;
  r.imageVersionLow = 26;
  r.imagePrint = 7;
  r.imageBootloader = 2;
  r.imageBootloaderVersion = 11;
  r.imageSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  r.resultCode = 70;
  r.resultText = "echo differed,\n\"line\" 12";
  r.imageSent = true;
  r.repeats = 3;
  // 9876543210 ms does not fit in 32 bits, so the duration has to survive as a 64-bit value.
  r.durationMs = 9'876'543'210LL;
  r.resultKind = "read info";
  r.loggerState = "in bootloader";
  r.classAfterRestart = 0x6601;
  return r;
}

TEST_F(CentralHistoryTest, OneRowPerRunHoldingItsNewestRevision) {
  CentralHistory central(server());
  central.prepareSchema();
  const RunRecord started = fullRun(1, false);
  // Sending the same revision twice must leave one row equal to the record.
  central.upsert(started);
  central.upsert(started);
  ASSERT_EQ(central.runs({}), std::vector<RunRecord>{started}) << "sent twice, kept once";

  const RunRecord ended = fullRun(3, true);
  central.upsert(ended);
  EXPECT_EQ(central.runs({}), std::vector<RunRecord>{ended}) << "the end updates the row";
  // Revision 2 arrives after revision 3 has already been stored, and the row must keep revision 3.
  central.upsert(fullRun(2, false));  // a late copy of an older write
  EXPECT_EQ(central.runs({}), std::vector<RunRecord>{ended}) << "an older revision replaces nothing";

  RunRecord zero = fullRun(1, true);
  zero.runId = "1b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9";
  // The length of 12 keeps all of "answer ", the zero byte and " cut" (7 + 1 + 4). Built from a C
  // string, the text would stop at the zero byte.
  zero.resultText = std::string("answer \0 cut", 12);
  central.upsert(zero);
  const std::vector<RunRecord> found = central.runs({});
  ASSERT_EQ(found.size(), 2u);
  // serverRows() counts the rows on the server itself, so the second runId has its own row next to
  // the first.
  EXPECT_EQ(serverRows(), 2u);
  // The raw column shows the zero byte replaced by a marker and the text on both sides of it kept.
  EXPECT_EQ(admin().text("SELECT result_text FROM update_runs WHERE run_id = '" + zero.runId + "'"),
            "answer \xEF\xBF\xBD cut")
      << "a zero byte the server cannot hold is marked, not a row refused for ever";
}

TEST_F(CentralHistoryTest, FiltersBySerialNumberTimeAndStation) {
  CentralHistory central(server());
  central.prepareSchema();
  // For i = 0..3, the first character of the runId gives each record its own id, and the starts
  // fall on four days in a row. The hosts alternate a, b, a, b, and the serial is 100 for i = 0
  // and 1 and 101 for i = 2 and 3.
  for (int i = 0; i < 4; ++i) {
    RunRecord r = fullRun(1, true);
    r.runId[0] = static_cast<char>('a' + i);
    r.startUtc = "2026-12-1" + std::to_string(i) + "T08:00:00.000Z";
    r.host = i % 2 == 0 ? "station-a" : "station-b";
    r.serialNumber = 100u + static_cast<std::uint32_t>(i / 2);
    central.upsert(r);
  }
  const auto starts = [&](const RunFilter& filter) {
    std::vector<std::string> s;
    for (const RunRecord& r : central.runs(filter)) s.push_back(r.startUtc.substr(0, 10));
    return s;
  };
  // An empty filter returns every run, newest start first.
  EXPECT_EQ(starts({}), (std::vector<std::string>{"2026-12-13", "2026-12-12", "2026-12-11", "2026-12-10"}));
  RunFilter serial;
  serial.serialNumber = 101u;
  // Serial 101 is i = 2 and 3, the two latest starts.
  EXPECT_EQ(starts(serial), (std::vector<std::string>{"2026-12-13", "2026-12-12"}));
  RunFilter since;
  since.sinceUtc = "2026-12-11T08:00:00.000Z";
  // The bound equals the start of i = 1 exactly, and that run is included, so sinceUtc is
  // inclusive.
  EXPECT_EQ(starts(since), (std::vector<std::string>{"2026-12-13", "2026-12-12", "2026-12-11"}));
  RunFilter station;
  station.host = "station-b";
  // station-b is the odd i, 1 and 3.
  EXPECT_EQ(starts(station), (std::vector<std::string>{"2026-12-13", "2026-12-11"}));
}

// What is on the server before the program first connects, and what the
// program must leave there.
TEST_F(CentralHistoryTest, TablesMadeOnAnEmptyDatabaseLeftAloneWhenCurrentRefusedWhenNewer) {
  struct Case {
    const char* name;
    const char* before;  // test SQL run first
    bool refused;
  };
  // A null `before` has the program itself make the current tables and one row; an empty one runs
  // nothing, so the database stays empty.
  const Case cases[] = {
      {"empty database", "", false},
      {"current tables with a row", nullptr, false},
      {"newer tables",
       "CREATE TABLE schema_version (version integer); INSERT INTO schema_version VALUES (2);"
       "CREATE TABLE update_runs (run_id uuid PRIMARY KEY, later_column text);",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      AdminConnection reset;
      // Each case starts from a fresh database. WITH (FORCE) drops it even while other sessions
      // are still connected to it.
      ASSERT_TRUE(reset.execute("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)"));
      ASSERT_TRUE(reset.execute("CREATE DATABASE " + database_));
    }
    if (c.before == nullptr) {
      CentralHistory first(server());
      first.prepareSchema();
      first.upsert(fullRun(1, true));
    } else if (*c.before != '\0') {
      ASSERT_TRUE(admin().execute(c.before));
    }
    // The columns before prepareSchema(), one comma-separated list, so it can be compared
    // afterwards.
    const std::string tablesBefore = admin().text(
        "SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, column_name) "
        "FROM information_schema.columns WHERE table_schema = 'public'");
    CentralHistory central(server());
    if (c.refused) {
      try {
        central.prepareSchema();
        ADD_FAILURE() << "a newer schema was taken";
      } catch (const CentralError& e) {
        EXPECT_EQ(e.cause(), Cause::NewerSchema);
        EXPECT_NE(std::string(e.what()).find("newer updater"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("/" + database_), std::string::npos) << e.what();
      }
      EXPECT_EQ(admin().text("SELECT count(*) FROM update_runs"), "0") << "nothing written";
      EXPECT_EQ(admin().text("SELECT string_agg(version::text, ',') FROM schema_version"), "2");
    } else {
      central.prepareSchema();
      EXPECT_EQ(admin().text("SELECT string_agg(version::text, ',') FROM schema_version"),
                std::to_string(CentralHistory::kSchemaVersion));
      EXPECT_EQ(admin().text("SELECT count(*) FROM pg_indexes WHERE tablename = 'update_runs'"), "4")
          << "key, serial number, time, station";
    }
    if (*tablesBefore.c_str() != '<') {
      // For the refused newer tables, this also shows that prepareSchema() changed no column
      // before it gave up.
      EXPECT_EQ(admin().text("SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, "
                             "column_name) FROM information_schema.columns WHERE table_schema = 'public'"),
                tablesBefore)
          << "tables already there are left as they are";
    }
    if (c.before == nullptr) {
      // The row written by the first CentralHistory survives a second prepareSchema() on current
      // tables.
      EXPECT_EQ(serverRows(), 1u);
    }
  }
}

// Each way the server can be out of reach or refuse: one line, naming the
// server and the cause, and never the password that was given.
// Two stations that both found an empty database wait for the lock that
// makes the tables; the one that gets it second must see the tables the
// first made, although they did not exist when it first looked.
TEST_F(CentralHistoryTest, AStationThatWaitedForTheTablesFindsThemMade) {
  AdminConnection holder(database_);
  // The test takes the lock before the stations start, so both of them find no tables and then
  // block on the lock inside prepareSchema().
  ASSERT_TRUE(holder.execute("SELECT pg_advisory_lock(7320145902881)"));  // the stations' lock, held by the test
  std::vector<std::string> problems(2);
  std::vector<std::thread> stations;
  for (std::string& problem : problems) {
    stations.emplace_back([this, &problem] {
      try {
        CentralHistory station(server());
        station.prepareSchema();
      } catch (const CentralError& e) {
        problem = e.what();
      }
    });
  }
  // Both have looked, found nothing, and wait for the lock.
  const auto waiting = [this] {
    return admin().text("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted");
  };
  // Waits up to 500 × 20 ms, ten seconds, until the server shows two advisory lock requests not
  // granted.
  for (int i = 0; i < 500 && waiting() != "2"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(waiting(), "2");
  // The lock goes to one station at a time. The second is granted it only after the first has made
  // the tables, and must then use them rather than try to make them again.
  ASSERT_TRUE(holder.execute("SELECT pg_advisory_unlock(7320145902881)"));
  for (std::thread& t : stations) t.join();
  // Each string is still empty, so neither thread caught a CentralError.
  EXPECT_EQ(problems, std::vector<std::string>(2)) << "neither station was refused";
  // A second making would add a second version row, and the aggregate would then read as two
  // values joined by a comma instead of one.
  EXPECT_EQ(admin().text("SELECT string_agg(version::text, ',') FROM schema_version"),
            std::to_string(CentralHistory::kSchemaVersion))
      << "the tables were made once";
}

TEST_F(CentralHistoryTest, FailuresAreOneLineNamingServerAndCauseWithoutThePassword) {
  {
    CentralHistory owner(server());
    owner.prepareSchema();
  }
  // The reader role may log in and only SELECT from the two tables, so connecting succeeds and
  // writing is refused.
  ASSERT_TRUE(
      admin().execute("DROP ROLE IF EXISTS zorvik_quality; CREATE ROLE zorvik_quality LOGIN PASSWORD "
                      "'Reader-Secret-71'; GRANT SELECT ON update_runs, schema_version TO zorvik_quality"));
  const std::string host = environment("PGHOST");
  const std::string port = environment("PGPORT");
  struct Case {
    std::string name;
    std::string server;
    std::string password;
    Cause cause;
    std::string names;  // what the line must name of the server
  };
  const std::vector<Case> cases = {
      {"wrong password", server() + " password=Wrong-Secret-42", "Wrong-Secret-42", Cause::LoginRefused,
       "/" + database_},
      {"unknown host", "host=no-such-host.invalid dbname=site password=Wrong-Secret-42", "Wrong-Secret-42",
       Cause::CannotConnect, "no-such-host.invalid"},
      {"nothing listening", "host=127.0.0.1 port=1 dbname=site connect_timeout=5 password=Wrong-Secret-42",
       "Wrong-Secret-42", Cause::CannotConnect, "127.0.0.1:1/site"},
      {"reader role writing", server() + " user=zorvik_quality password=Reader-Secret-71", "Reader-Secret-71",
       Cause::NoPermission, "/" + database_},
      {"URI with a wrong password", "postgresql://postgres:Uri-Secret-9@" + host + ":" + port + "/" + database_,
       "Uri-Secret-9", Cause::LoginRefused, "/" + database_},
      {"no such database", "dbname=nosuchdb", environment("PGPASSWORD"), Cause::CannotConnect, "/nosuchdb"},
      {"unreadable setting", "password=Bad-Secret-5 'unterminated", "Bad-Secret-5", Cause::CannotConnect,
       "central history"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      CentralHistory central(c.server);
      central.prepareSchema();
      // upsert() follows, so a case that gets through prepareSchema() still reaches a write.
      central.upsert(fullRun(1, false));
      ADD_FAILURE() << "no failure";
    } catch (const CentralError& e) {
      const std::string line = e.what();
      EXPECT_EQ(e.cause(), c.cause) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      EXPECT_EQ(line.find(c.password), std::string::npos) << "the password shown: " << line;
      EXPECT_TRUE(line.starts_with("central history")) << line;
      EXPECT_NE(line.find(c.names), std::string::npos) << line;
      EXPECT_NE(line.find(causeText(c.cause)), std::string::npos) << line;
    }
  }
  // No case left a row on the server.
  EXPECT_EQ(serverRows(), 0u);
}

}  // namespace
}  // namespace zorvik::central::testing
