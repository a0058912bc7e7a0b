// The update history as a technician meets it from the command line: what
// an update leaves in it (whose logger, who ran it, whether the image went
// out), where it may be kept, and how it is listed, against the simulated
// logger on a pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "history/history_support.h"
#include "history/sqlite_history.h"
#include "sim/simulated_logger.h"
#include "tests/support/cli_process.h"
#include "tests/support/cli_runner.h"
#include "tests/history/history_fixture.h"

namespace zorvik::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using namespace std::chrono_literals;

// Holds an update at its pause after the end record (the logger restarting)
// until the test lets it go; every other pause is over at once.
class RestartGate final : public link::Sleeper {
 public:
  ~RestartGate() override { open(); }
  void sleepMs(int ms) override {
    if (ms < 1000) return;
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool waitUntilReached(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return reached_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

// A history with one finished update in it, made behind the program's back.
void writeOneRow(const std::string& path) {
  history::SqliteHistory store(path);
  history::UpdateStart start;
  start.startUtc = "2026-12-10T13:10:55.123Z";
  start.host = history::hostName();
  start.pid = 1;
  start.port = "/dev/ttyUSB0";
  start.frontEnd = "cli";
  history::UpdateEnd end;
  end.resultText = "Update ZorvikB V6.26 succesfully completed.";
  store.updateEnded(store.updateStarted(start), end);
}

class HistoryCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string folder = (fs::temp_directory_path() / "zorvik-history-command-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    dir_ = folder;
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    db_ = (dir_ / "history.sqlite").string();
  }
  void TearDown() override {
    logger_.reset();
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void startLogger(sim::LoggerConfig config = {}) {
    logger_ = std::make_unique<sim::SimulatedLogger>(config);
    if (!logger_->start()) GTEST_SKIP() << "no pseudo-terminal available (needs /dev/ptmx)";
  }

  CliResult update(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{"--port", logger_->devicePath(), "--yes"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return runCliHere(arguments);
  }

  std::vector<std::string> jsonRows() {
    const CliResult r = runCliHere({"--history", "--json", "--history-db", db_});
    EXPECT_EQ(r.status, 0) << r.err;
    return linesOf(r.out);
  }

  fs::path dir_;
  std::string db_;
  std::unique_ptr<sim::SimulatedLogger> logger_;
};

// A logger found in its bootloader (an earlier update stopped half-way)
// tells its serial number only once restarted: the row still names it.
TEST_F(HistoryCommand, ALoggerFoundInItsBootloaderIsNamedByItsSerialNumber) {
  sim::LoggerConfig config;
  config.startInBootloader = true;
  config.serialNumber = 770011;
  startLogger(config);
  ASSERT_EQ(update({"--history-db", db_}).status, 0);
  const auto rows = jsonRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(has(rows[0], "\"serial\":770011,")) << rows[0];
  const CliResult listed = runCliHere({"--history", "--serial", "770011", "--history-db", db_});
  EXPECT_EQ(linesOf(listed.out).size(), 2u) << "found by its serial number: " << listed.out;
}

// Who ran it: --operator, else the login name of whoever runs the program.
TEST_F(HistoryCommand, EachRowNamesItsOperator) {
  startLogger();
  ASSERT_EQ(update({"--history-db", db_, "--operator", "Ana Ruiz"}).status, 0);
  ASSERT_EQ(update({"--history-db", db_}).status, 0);
  const auto rows = jsonRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(has(rows[1], "\"operator\":\"Ana Ruiz\"")) << rows[1];
  EXPECT_FALSE(has(rows[0], "\"operator\":null")) << "the login name stands in: " << rows[0];
  const CliResult table = runCliHere({"--history", "--history-db", db_});
  EXPECT_TRUE(has(linesOf(table.out).at(0), "Operator")) << table.out;
  EXPECT_TRUE(has(linesOf(table.out).at(0), "Result text")) << table.out;
  EXPECT_TRUE(has(table.out, "Update ZorvikB V6.26 succesfully completed.")) << table.out;
}

// The restarted logger reports another class: the update fails, but the
// logger runs the new image, and its row says so beside the specified final
// message.
TEST_F(HistoryCommand, AFailureAfterTheWholeImageWentOutSaysTheImageWasSent) {
  sim::LoggerConfig config;
  config.classAfterRestart = 0x6602;
  startLogger(config);
  const CliResult r = update({"--history-db", db_, "--max-repeats", "0"});
  ASSERT_NE(r.status, 0) << r.out;
  ASSERT_EQ(logger_->restarts(), 1) << "the end record went out";
  const auto rows = jsonRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(has(rows[0], "\"imageSent\":true")) << rows[0];
  const CliResult table = runCliHere({"--history", "--history-db", db_});
  EXPECT_TRUE(has(table.out, "(image fully sent)")) << table.out;
}

// A failed update that never sent its image must not read as if the logger
// had the new version.
TEST_F(HistoryCommand, AFailedUpdateDoesNotShowTheImageVersionAsWritten) {
  startLogger();
  logger_->injectFault({sim::FaultKind::NoAnswer, sim::Request::DataLine, 5, 1000});
  ASSERT_NE(update({"--history-db", db_, "--max-repeats", "0"}).status, 0);
  const CliResult table = runCliHere({"--history", "--history-db", db_});
  const auto lines = linesOf(table.out);
  ASSERT_EQ(lines.size(), 2u) << table.out;
  EXPECT_TRUE(has(lines[1], "6.26 (6.26 not written)")) << lines[1];
  EXPECT_FALSE(has(lines[1], "\u2192")) << lines[1];
  EXPECT_TRUE(has(jsonRows().at(0), "\"imageSent\":false"));
}

// A history the user names is the record they asked for: one that cannot
// be used (a device, a folder, a pipe, no name at all) refuses the command
// before anything reaches the logger, and names the way to go on without.
// Nothing is made beside what was named.
TEST_F(HistoryCommand, ANamedHistoryThatCannotBeUsedIsRefused) {
  startLogger();
  fs::create_directories(dir_ / "folder");
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(dir_ / "watched");
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    const char* said;
  } cases[] = {
      {"a device", {"--port", logger_->devicePath(), "--yes", "--history-db", "/dev/null"}, "not a regular file"},
      {"a folder",
       {"--port", logger_->devicePath(), "--yes", "--history-db", (dir_ / "folder").string()},
       "not a regular file"},
      {"a pipe", {"--port", logger_->devicePath(), "--yes", "--history-db", fifo}, "not a regular file"},
      {"no name", {"--port", logger_->devicePath(), "--yes", "--history-db", ""}, "needs a file name"},
      {"no name, asked", {"--port", logger_->devicePath(), "--history-db="}, "needs a file name"},
      {"a station",
       {"--station", "--yes", "--watch-dir", (dir_ / "watched").string(), "--history-db", "/dev/null"},
       "not a regular file"},
      {"listing with no name", {"--history", "--history-db", ""}, "needs a file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CliSetup asked;
    asked.typed = "yes\n";
    asked.inputIsTerminal = true;
    const CliResult r = runCliHere(c.arguments, asked);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(has(r.err, c.said)) << r.err;
    EXPECT_TRUE(has(r.err, "--no-history")) << r.err;
    EXPECT_FALSE(has(r.err, "Confirm")) << "refused before the question: " << r.err;
  }
  EXPECT_EQ(logger_->bytesReceived(), 0u) << "something was sent";
  EXPECT_FALSE(fs::exists("/dev/null-journal"));
  EXPECT_FALSE(fs::exists("/dev/null-wal"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
  EXPECT_FALSE(fs::exists(dir_ / "data")) << "nothing made at the default place";
}

// Another program holds the history (sqlite3 in a transaction) while an
// update runs: the update is not held up and its record is not lost. Once
// the update is done the program waits for the file a while, saying so, and
// calls the record lost only when it gave up on it: the file then holds no
// trace of it (nothing wrote it later).
TEST_F(HistoryCommand, AHistoryHeldByAnotherProgram) {
  for (const bool letGo : {true, false}) {
    SCOPED_TRACE(letGo ? "let go when the update is done" : "held on");
    fs::remove(db_);
    history::SqliteHistory{db_};
    history::testing::LockHolder other(db_);
    ASSERT_TRUE(other.held());
    startLogger();
    CliResult r;
    CliSetup setup;
    setup.historyExitWait = letGo ? 30000ms : 300ms;
    std::thread updating([&] {
      r = runCliHere({"--port", logger_->devicePath(), "--yes", "--history-db", db_}, setup);
    });
    if (letGo) {
      const auto deadline = std::chrono::steady_clock::now() + 60s;
      while (logger_->restarts() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
      EXPECT_EQ(logger_->restarts(), 1);
      other.release();
    }
    updating.join();
    other.release();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.out, "Update ZorvikB V6.26 succesfully completed.")) << r.out;
    EXPECT_FALSE(has(r.out + r.err, "cannot be kept")) << "the start was given up: " << r.out << r.err;
    const auto rows = history::SqliteHistory(db_).rows();
    if (letGo) {
      EXPECT_FALSE(has(r.err, "lost")) << r.err;
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].state, history::RowState::Finished);
      EXPECT_EQ(rows[0].serialNumber, 100200u);
    } else {
      EXPECT_TRUE(has(r.err, "writing the update history")) << r.err;
      EXPECT_TRUE(has(r.err, "the record of this update is lost")) << r.err;
      EXPECT_TRUE(rows.empty()) << "called lost, yet written";
    }
  }
}

// The history's folder is removed while an update runs (a clean-up, a
// mistaken rm -r): the record goes nowhere, and that is said.
TEST_F(HistoryCommand, AHistoryRemovedDuringTheUpdateIsSaidToBeLost) {
  startLogger();
  const fs::path folder = dir_ / "kept";
  auto gate = std::make_shared<RestartGate>();
  CliResult r;
  CliSetup setup;
  setup.sleeper = gate;
  std::thread updating([&] {
    r = runCliHere({"--port", logger_->devicePath(), "--yes", "--history-db", (folder / "history.sqlite").string()},
                   setup);
  });
  EXPECT_TRUE(gate->waitUntilReached(60s));
  fs::remove_all(folder);
  gate->open();
  updating.join();
  EXPECT_EQ(r.status, 0) << "the logger was updated: " << r.err;
  EXPECT_TRUE(has(r.out + r.err, "the record of this update is lost")) << r.out << r.err;
  EXPECT_TRUE(has(r.out + r.err, "removed or moved away")) << r.out << r.err;
}

// --read-info writes nothing by design: its row says it read the info,
// not that an update failed with 70.
TEST_F(HistoryCommand, ReadingTheInfoIsListedAsSuch) {
  startLogger();
  update({"--read-info", "--history-db", db_});
  const CliResult table = runCliHere({"--history", "--history-db", db_});
  const auto lines = linesOf(table.out);
  ASSERT_EQ(lines.size(), 2u) << table.out;
  EXPECT_TRUE(has(lines[1], "READ INFO")) << lines[1];
  EXPECT_FALSE(has(lines[1], "FAIL")) << lines[1];
  const auto rows = jsonRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(has(rows[0], "\"resultKind\":\"read info\"")) << rows[0];
  EXPECT_TRUE(has(rows[0], "\"serial\":100200")) << rows[0];
}

TEST_F(HistoryCommand, NoHistoryRecordsNothing) {
  startLogger();
  const CliResult r = update({"--no-history"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(has(r.out, "history")) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "data")) << "nothing made at the default place";
  EXPECT_EQ(update({"--no-history", "--history-db", db_}).status, 2);
  EXPECT_EQ(update({"--no-history", "--operator", "x"}).status, 2);
}

// Listing only reads: a mistyped --history-db is an error, not an empty
// history made on the spot, and the default place stays as it was.
TEST_F(HistoryCommand, ListingNeverCreatesAHistory) {
  const std::string missing = (dir_ / "hsitory.sqlite").string();
  const CliResult named = runCliHere({"--history", "--history-db", missing});
  EXPECT_EQ(named.status, 1);
  EXPECT_TRUE(has(named.err, "no update history at \"" + missing + "\"")) << named.err;
  EXPECT_FALSE(fs::exists(missing));

  const CliResult byDefault = runCliHere({"--history"});
  EXPECT_EQ(byDefault.status, 0) << byDefault.err;
  EXPECT_FALSE(fs::exists(dir_ / "data")) << "the default place was made";
  const CliResult json = runCliHere({"--history", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "") << "no rows, no lines";
}

// "-" is standard output, as for every other tool; the file "-" is not made.
TEST_F(HistoryCommand, CsvToStandardOutput) {
  startLogger();
  ASSERT_EQ(update({"--history-db", db_}).status, 0);
  const fs::path here = fs::current_path();
  fs::current_path(dir_);
  const CliResult r = runCliHere({"--history", "--csv", "-", "--history-db", db_});
  fs::current_path(here);
  EXPECT_EQ(r.status, 0) << r.err;
  const auto lines = linesOf(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_TRUE(has(lines[0], "serial")) << lines[0];
  EXPECT_TRUE(has(lines[1], "100200")) << lines[1];
  EXPECT_FALSE(fs::exists(dir_ / "-"));
}

#ifdef ZORVIK_CLI_PATH
// The program itself, its standard output a full disk or closed; what it
// says on standard error.
CliResult runWithStdout(const std::vector<std::string>& arguments, bool closed) {
  const CliProcess cli = startCli(arguments, {.out = closed ? Stream::Closed : Stream::Full, .err = Stream::Piped});
  if (cli.pid < 0) return {-1, {}, "not started"};
  CliResult r;
  r.err = readAll(cli.err);
  r.status = exitStatus(cli.pid);
  return r;
}

// A listing that did not arrive is a failure, wherever it was to go.
TEST_F(HistoryCommand, AListingThatCannotBeWrittenFails) {
  writeOneRow(db_);
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    bool closed;
  } cases[] = {
      {"table to a full disk", {"--history", "--history-db", db_}, false},
      {"JSON to a full disk", {"--history", "--json", "--history-db", db_}, false},
      {"CSV to a full disk", {"--history", "--csv", "-", "--history-db", db_}, false},
      {"JSON, output closed", {"--history", "--json", "--history-db", db_}, true},
      {"table, output closed", {"--history", "--history-db", db_}, true},
      {"no history yet, output closed", {"--history"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CliResult r = runWithStdout(c.arguments, c.closed);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(has(r.err, "cannot write the update history to standard output")) << r.err;
  }
}
#endif

// A data folder set to a file's name is not an empty history.
TEST_F(HistoryCommand, ADataFolderThatIsAFileIsNamed) {
  const fs::path file = dir_ / "not-a-folder";
  std::ofstream(file) << "x";
  ::setenv("XDG_DATA_HOME", file.c_str(), 1);
  const CliResult r = runCliHere({"--history"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_FALSE(has(r.out, "No update history yet")) << r.out;
  EXPECT_TRUE(has(r.err, file.string() + " is not a folder")) << r.err;
  EXPECT_TRUE(has(r.err, "XDG_DATA_HOME")) << r.err;
}

}  // namespace
}  // namespace zorvik::testing
