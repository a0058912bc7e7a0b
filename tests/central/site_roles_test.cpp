// The roles the set-up guide gives a site's administrator, run as written
// against the real server: a station inserts and updates its own rows only,
// and the quality staff's role reads everything and writes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "central/central_history.h"
#include "tests/central/server_fixture.h"

namespace zorvik::central::testing {
namespace {

using SiteRolesTest = ServerTest;

// The guide's SQL blocks, in order, as the administrator runs them in psql:
// its meta-commands and the database's creation left out (the test has its
// own database), the database's name made the test's.
std::vector<std::string> guideSql(const std::string& database) {
  std::ifstream file(std::string(ZORVIK_SOURCE_DIR) + "/docs/central-history.md");
  std::vector<std::string> blocks;
  bool inSql = false;
  for (std::string line; std::getline(file, line);) {
    if (line == "```sql") {
      inSql = true;
      blocks.emplace_back();
    } else if (line == "```") {
      inSql = false;
    } else if (inSql && !line.starts_with("\\") && !line.starts_with("CREATE DATABASE")) {
      for (auto at = line.find("DATABASE updates"); at != std::string::npos; at = line.find("DATABASE updates")) {
        line.replace(at, 16, "DATABASE " + database);
      }
      blocks.back() += line + "\n";
    }
  }
  return blocks;
}

RunRecord runOf(char key, std::int64_t revision, bool ended) {
  RunRecord r;
  r.runId = std::string(1, key) + "b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9";
  r.revision = revision;
  r.startUtc = "2026-12-10T13:10:55.123Z";
  r.host = "line";
  r.port = "/dev/ttyUSB0";
  r.frontEnd = "station";
  r.ended = ended;
  r.resultKind = "update";
  r.resultText = ended ? "done" : "";
  return r;
}

std::string as(const std::string& role, const std::string& database) {
  return "dbname=" + database + " user=" + role + " password=choose-one";
}

// The cause of what `write` threw; none when it went through.
template <class Write>
std::optional<Cause> causeOf(Write write) {
  try {
    write();
    return std::nullopt;
  } catch (const CentralError& e) {
    return e.cause();
  }
}

TEST_F(SiteRolesTest, StationsWriteTheirOwnRowsOnlyAndReadersWriteNothing) {
  const std::vector<std::string> blocks = guideSql(database_);
  ASSERT_EQ(blocks.size(), 2u) << "the guide's two blocks: the owner, then the roles";
  ASSERT_TRUE(admin().execute(blocks[0]));
  {
    CentralHistory owner(as("history_owner", database_));
    owner.prepareSchema();
  }
  ASSERT_TRUE(admin().execute(blocks[1]));

  CentralHistory line1(as("station_line1", database_));
  CentralHistory line2(as("station_line2", database_));
  CentralHistory reader(as("quality_reader", database_));
  line1.prepareSchema();  // finds the tables current: nothing to make
  EXPECT_EQ(causeOf([&] { line1.upsert(runOf('a', 1, false)); }), std::nullopt);
  EXPECT_EQ(causeOf([&] { line1.upsert(runOf('a', 2, true)); }), std::nullopt) << "its own row's end";
  EXPECT_EQ(causeOf([&] { line1.upsert(runOf('a', 2, true)); }), std::nullopt) << "sent twice";
  EXPECT_EQ(causeOf([&] { line2.upsert(runOf('b', 1, true)); }), std::nullopt);
  EXPECT_EQ(causeOf([&] { line2.upsert(runOf('a', 3, false)); }), Cause::NoPermission) << "another station's row";
  EXPECT_EQ(causeOf([&] { reader.upsert(runOf('c', 1, true)); }), Cause::NoPermission);

  const std::vector<RunRecord> seen = reader.runs({});
  ASSERT_EQ(seen.size(), 2u) << "the reader sees every station's rows";
  EXPECT_EQ(admin().text("SELECT written_by || ' ' || revision || ' ' || ended FROM update_runs WHERE run_id = '" +
                         runOf('a', 0, false).runId + "'"),
            "station_line1 2 true")
      << "line 2's write changed nothing";
  EXPECT_EQ(line1.runs({}).size(), 1u) << "a station sees its own rows";
}

}  // namespace
}  // namespace zorvik::central::testing
