/*
 * Connects the command line to the central history server. Each entry point first resolves the
 * server through forwarding::historyServer, and an empty server means none is set. Forwarding
 * during a run is a PqForwarding holding a Forwarder, whose destructor makes one last bounded
 * sync, while --history-sync builds its own Forwarder and syncs once. Import parses the whole
 * exported file before it connects, then upserts row by row. Site questions open a CentralHistory,
 * check its schema and write the answer as a padded table, JSON lines or CSV.
 */
#include <filesystem>
#include <fstream>
#include <ostream>
#include <vector>

#include "apps/cli/central_access.h"
#include "forwarding/forwarder.h"
#include "forwarding/history_file.h"
#include "forwarding/server_setting.h"
#include "forwarding/site_rows.h"
#include "history/history_listing.h"
#include "history/history_support.h"
#include "images/version_text.h"
#include "text/json_text.h"
#include "text/utc_time.h"
#include "text/utf8_path.h"

namespace zorvik::cli {
namespace {

// How long the end of a run waits for a server that answers to take its rows.
constexpr std::chrono::milliseconds kEndingWait{2000};

// Owns one Forwarder for as long as the shared pointer from startForwarding lives; copying is
// deleted, so each Forwarder gets exactly one ending sync.
class PqForwarding final : public CentralForwarding {
 public:
  PqForwarding(const std::string& path, const std::string& server) : forwarder_(path, server) {}
  ~PqForwarding() override {
    // The run's rows are given a moment to reach a server that has not
    // failed (one that has not answered yet included, or a quick run would
    // leave its rows for next time); one that is down or refusing gets them
    // next time. The final message is out already: this holds up only the
    // program's exit, and a server that hangs for at most kEndingWait.
    if (forwarder_.status().problem.empty()) forwarder_.sync(kEndingWait);
  }
  PqForwarding(const PqForwarding&) = delete;
  PqForwarding& operator=(const PqForwarding&) = delete;

  // The wording comes from forwarding::statusLine over the forwarder's current status.
  std::string statusLine() const override { return forwarding::statusLine(forwarder_.status()); }

 private:
  forwarding::Forwarder forwarder_;
};

// An empty name means the default place; defaultHistoryPath can throw HistoryError, which both
// callers catch.
std::string historyPath(const std::string& historyDb) {
  return historyDb.empty() ? history::defaultHistoryPath() : historyDb;
}

// Splits a packed version word: bits 8 to 23 give the high part, the low byte the low part; for
// example 0x0203 (515) gives versionText(2, 3).
std::string versionOf(std::int32_t word) {
  return images::versionText(static_cast<std::uint16_t>(word >> 8), static_cast<std::uint16_t>(word & 0xFF));
}

// Columns padded to their widest cell, two blanks apart.
void writeColumns(std::ostream& out, const std::vector<std::vector<std::string>>& lines) {
  // Widths grow to the longest line, so lines with different cell counts still line up; for cells
  // "serial" and "12345678" in one column the width is 8 and "serial" gets 8 - 6 + 2 = 4 blanks.
  std::vector<std::size_t> widths;
  for (const auto& cells : lines) {
    widths.resize(std::max(widths.size(), cells.size()));
    for (std::size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], cells[i].size());
  }
  for (const auto& cells : lines) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      line += cells[i];
      // The last cell is never padded, so no line ends in blanks.
      if (i + 1 < cells.size()) line += std::string(widths[i] - cells[i].size() + 2, ' ');
    }
    out << line << '\n';
  }
}

std::string jsonText(const std::string& value) { return "\"" + text::jsonEscape(value) + "\""; }

// Only fields the user gave narrow the filter; an empty since or station leaves the filter's own
// value, and the optional serial is passed as it stands.
void writeRuns(const SiteQuestion& q, central::CentralHistory& server, std::ostream& out) {
  central::RunFilter filter;
  filter.serialNumber = q.serial;
  if (!q.since.empty()) filter.sinceUtc = q.since;
  if (!q.station.empty()) filter.host = q.station;
  std::vector<history::UpdateRow> rows;
  for (const central::RunRecord& run : server.runs(filter)) rows.push_back(forwarding::updateRow(run));
  // JSON lines and CSV return before the heading, so machine-read output holds rows only; the
  // table alone gets the heading and the host:port cells.
  if (q.format == HistoryFormat::Json) return history::writeJsonLines(out, rows, text::utcNow());
  if (q.format == HistoryFormat::Csv) return history::writeCsv(out, rows);
  out << "Central history " << server.name() << " (every station):\n";
  // The port alone does not say which station it was on.
  for (history::UpdateRow& row : rows) row.start.port = row.start.host + ":" + row.start.port;
  history::writeTable(out, rows);
}

void writeFleet(const SiteQuestion& q, central::CentralHistory& server, std::ostream& out) {
  const std::vector<central::FleetEntry> fleet = server.fleet();
  if (q.format == HistoryFormat::Json) {
    for (const central::FleetEntry& e : fleet) {
      // One JSON object per logger, each on its own line and tagged type fleet; text fields go
      // through jsonText, the serial is written bare.
      out << "{\"type\":\"fleet\",\"serial\":" << e.serialNumber << ",\"firmware\":" << jsonText(versionOf(e.firmware))
          << ",\"when\":" << jsonText(e.whenUtc) << ",\"station\":" << jsonText(e.host)
          << ",\"port\":" << jsonText(e.port) << ",\"operator\":" << jsonText(e.operatorName) << "}\n";
    }
    return;
  }
  out << "Central history " << server.name() << ": last known firmware of " << fleet.size() << " loggers\n";
  // The first line is the header row, so writeColumns sizes each column to fit its heading too.
  std::vector<std::vector<std::string>> lines{{"serial", "firmware", "since", "station", "port", "operator"}};
  for (const central::FleetEntry& e : fleet) {
    lines.push_back({std::to_string(e.serialNumber), versionOf(e.firmware), e.whenUtc, e.host, e.port, e.operatorName});
  }
  writeColumns(out, lines);
}

void writeRecall(const SiteQuestion& q, central::CentralHistory& server, std::ostream& out) {
  const std::vector<central::RecallEntry> got = server.recall(q.versionHigh, q.versionLow);
  const std::string version = images::versionText(q.versionHigh, q.versionLow);
  if (q.format == HistoryFormat::Json) {
    for (const central::RecallEntry& e : got) {
      out << "{\"type\":\"recall\",\"version\":" << jsonText(version) << ",\"serial\":" << e.serialNumber
          << ",\"received\":" << jsonText(e.receivedUtc) << ",\"station\":" << jsonText(e.host)
          << ",\"operator\":" << jsonText(e.operatorName) << ",\"firmwareNow\":" << jsonText(versionOf(e.firmwareNow))
          << ",\"stillRuns\":" << (e.stillRuns ? "true" : "false") << "}\n";
    }
    return;
  }
  out << "Central history " << server.name() << ": " << got.size() << " loggers received V" << version << "\n";
  std::vector<std::vector<std::string>> lines{
      {"serial", "received", "station", "operator", "runs now", "still runs it"}};
  for (const central::RecallEntry& e : got) {
    lines.push_back({std::to_string(e.serialNumber), e.receivedUtc, e.host, e.operatorName, versionOf(e.firmwareNow),
                     e.stillRuns ? "yes" : "no"});
  }
  writeColumns(out, lines);
}

void answer(const SiteQuestion& q, central::CentralHistory& server, std::ostream& out) {
  // List breaks out of the switch into writeRuns; a kind outside the three named ones would land
  // there too.
  switch (q.kind) {
    case SiteQuestion::Kind::Fleet:
      return writeFleet(q, server, out);
    case SiteQuestion::Kind::Recall:
      return writeRecall(q, server, out);
    case SiteQuestion::Kind::List:
      break;
  }
  writeRuns(q, server, out);
}

}  // namespace

bool centralHistorySet(const std::string& serverOption) {
  return !forwarding::historyServer(serverOption).server.empty();
}

int askSite(const std::string& serverOption, const SiteQuestion& question, std::ostream& out, std::ostream& err) {
  const forwarding::ServerSetting setting = forwarding::historyServer(serverOption);
  try {
    // CentralError from connecting, checking the schema or asking is caught below and reported in
    // one line with exit 1; other exceptions pass on to the caller.
    central::CentralHistory server(setting.server);
    // The schema is checked before the output file is opened, so a server that cannot answer
    // leaves an existing CSV file untouched.
    server.checkSchema();
    const bool toFile = question.format == HistoryFormat::Csv && question.csvFile != "-";
    std::ofstream file;
    // A file that cannot be opened leaves the stream failed, and the flush check below then
    // reports it with exit 1.
    if (toFile) file.open(question.csvFile, std::ios::binary | std::ios::trunc);
    std::ostream& to = toFile ? static_cast<std::ostream&>(file) : out;
    answer(question, server, to);
    if (to.flush()) return 0;
    err << "zorvik-updater-cli: cannot write the answer (the disk is full, or it was closed)\n";
    return 1;
  } catch (const central::CentralError& e) {
    err << "zorvik-updater-cli: " << e.what() << '\n';
    return 1;
  }
}

bool centralHistoryBuilt() { return true; }

std::shared_ptr<CentralForwarding> startForwarding(const std::string& serverOption, const std::string& historyDb) {
  const forwarding::ServerSetting setting = forwarding::historyServer(serverOption);
  if (setting.server.empty()) return nullptr;
  try {
    return std::make_shared<PqForwarding>(historyPath(historyDb), setting.server);
  } catch (const history::HistoryError&) {
    return nullptr;  // no default place known: the recorders say so per update
  }
}

int syncHistory(const std::string& serverOption, const std::string& historyDb, std::chrono::seconds limit,
                std::ostream& out, std::ostream& err) {
  const forwarding::ServerSetting setting = forwarding::historyServer(serverOption);
  // The server is checked first, so a missing setting gives status 2 even when the history path
  // cannot be found.
  if (setting.server.empty()) {
    err << "zorvik-updater-cli: no central history server is set: give --history-server, ZORVIK_HISTORY_SERVER, "
           "or historyServer= in the settings file\n";
    return 2;
  }
  std::string path;
  try {
    path = historyPath(historyDb);
  } catch (const history::HistoryError& e) {
    err << "zorvik-updater-cli: " << e.what() << '\n';
    return 1;
  }
  std::error_code missing;
  // exists with an error_code never throws; when the check itself fails it returns false and the
  // run is treated as having no history, so nothing is sent.
  if (!std::filesystem::exists(text::pathFromUtf8(path), missing)) {
    out << "central history: 0 rows sent, 0 waiting (no update history here yet)\n";
    return 0;
  }
  forwarding::Forwarder forwarder(path, setting.server);
  const forwarding::ForwarderStatus status = forwarder.sync(limit);
  // Singular only for exactly one sent row: 1 gives "1 row sent, 3 waiting", 0 gives "0 rows
  // sent".
  out << "central history: " << status.sent << (status.sent == 1 ? " row" : " rows") << " sent, " << status.waiting
      << " waiting\n";
  // Success needs both an empty outbox and no problem; waiting rows with no problem mean the time
  // ran out, which gets its own wording below.
  if (status.waiting == 0 && status.problem.empty()) return 0;
  err << "zorvik-updater-cli: "
      << (status.problem.empty() ? "the server did not take every row in time" : status.problem) << '\n';
  return 1;
}

int importHistory(const std::string& serverOption, const std::string& file, std::ostream& out, std::ostream& err) {
  const forwarding::ServerSetting setting = forwarding::historyServer(serverOption);
  if (setting.server.empty()) {
    err << "zorvik-updater-cli: no central history server is set: give --history-server, ZORVIK_HISTORY_SERVER, "
           "or historyServer= in the settings file\n";
    return 2;
  }
  std::ifstream in(text::pathFromUtf8(file), std::ios::binary);
  if (!in) {
    err << "zorvik-updater-cli: cannot open \"" << file << "\"\n";
    return 1;
  }
  std::vector<central::RunRecord> runs;
  try {
    // Every run is read into memory here, before any connection, so a HistoryFileError leaves the
    // server untouched.
    runs = forwarding::readHistoryFile(in);
  } catch (const forwarding::HistoryFileError& e) {
    err << "zorvik-updater-cli: \"" << file << "\" " << e.what() << ": nothing imported\n";
    return 1;
  }
  try {
    central::CentralHistory server(setting.server);
    server.prepareSchema();
    // Each row is keyed by its run id and kept only when newer than what the
    // server has: a file imported twice, or cut short by a lost link and
    // imported again, leaves every row once.
    for (const central::RunRecord& run : runs) server.upsert(run);
  } catch (const central::CentralError& e) {
    // Rows upserted before the failure stay on the server, which is why the message suggests
    // importing again.
    err << "zorvik-updater-cli: " << e.what() << " (importing the file again sends what is missing)\n";
    return 1;
  }
  // Reached only after every row was upserted; the count is of rows read from the file, so rows
  // the server kept as newer are counted too.
  out << "central history: " << runs.size() << (runs.size() == 1 ? " row" : " rows") << " imported from " << file
      << '\n';
  return 0;
}

}  // namespace zorvik::cli
