// The real PostgreSQL server the central history tests run against: the
// test command starts the executable inside pg_virtualenv, which makes a
// throw-away cluster and sets PGHOST, PGPORT, PGUSER and PGPASSWORD for it.
// Each test gets a database of its own, and may stop, start and freeze the
// server (pg_ctlcluster, SIGSTOP of every server process).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/types.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/history/history_fixture.h"

namespace zorvik::central::testing {

// A connection of the test's own, as the cluster's superuser.
class AdminConnection {
 public:
  explicit AdminConnection(const std::string& database = "postgres")
      : connection_(PQconnectdb(("dbname=" + database).c_str()), PQfinish) {
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
      ADD_FAILURE() << "no test server: " << PQerrorMessage(connection_.get());
    }
  }
  bool ok() const { return PQstatus(connection_.get()) == CONNECTION_OK; }

  // Runs test SQL; false (recorded as a failure) on an error.
  bool execute(const std::string& sql) {
    std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection_.get(), sql.c_str()), PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
    ADD_FAILURE() << sql << ": " << PQerrorMessage(connection_.get());
    return false;
  }

  // The first column of the first row; "<none>" without a row.
  std::string text(const std::string& sql) {
    std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection_.get(), sql.c_str()), PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK)
      return "<" + std::string(PQerrorMessage(connection_.get())) + ">";
    if (PQntuples(result.get()) == 0) return "<none>";
    return PQgetisnull(result.get(), 0, 0) ? "<null>" : PQgetvalue(result.get(), 0, 0);
  }

 private:
  std::unique_ptr<PGconn, void (*)(PGconn*)> connection_;
};

inline std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Stops, starts and freezes the cluster pg_virtualenv made.
class Cluster {
 public:
  static bool control(const std::string& action) {
    const std::string command = "pg_ctlcluster " + environment("PGVERSION") + " " +
                                environment("ZORVIK_TEST_PG_CLUSTER") + " " + action + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }
  static bool stop() { return control("stop -m fast"); }
  static bool start() { return control("start"); }
};

class ServerTest : public zorvik::history::testing::TempFolder {
 protected:
  void SetUp() override {
    TempFolder::SetUp();
    if (environment("PGHOST").empty() || environment("ZORVIK_TEST_PG_CLUSTER").empty()) {
      GTEST_SKIP() << "no test server: run under pg_virtualenv, as the test command does";
    }
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    database_ = "t_";
    // PostgreSQL cuts names at 63 bytes.
    for (const char c : std::string(test->name()).substr(0, 48)) database_ += static_cast<char>(std::tolower(c));
    AdminConnection admin;
    ASSERT_TRUE(admin.ok());
    ASSERT_TRUE(admin.execute("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)"));
    ASSERT_TRUE(admin.execute("CREATE DATABASE " + database_));
  }

  // The server setting a station would be given for this test's database;
  // the rest (host, port, user, password) comes from the environment.
  std::string server() const { return "dbname=" + database_; }
  AdminConnection admin() const { return AdminConnection(database_); }
  std::size_t serverRows() { return std::stoul(admin().text("SELECT count(*) FROM update_runs")); }

  std::string database_;
};

// The command line against the test's server, as a PC set up by nobody: its
// settings folder is the test's own (no historyServer= line unless the test
// writes one), no server in the environment, and db_ its history file.
class CommandLineServerTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (IsSkipped()) return;
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    ::unsetenv("ZORVIK_HISTORY_SERVER");
    db_ = file();
  }
  void TearDown() override {
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("ZORVIK_HISTORY_SERVER");
    ServerTest::TearDown();
  }

  std::string db_;
};

}  // namespace zorvik::central::testing
