#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <ostream>

#include "apps/cli/history_access.h"
#include "history/history_listing.h"
#include "history/history_recorder.h"
#include "history/history_support.h"
#include "history/sqlite_history.h"
#include "text/utf8_path.h"

namespace zorvik::cli {
namespace {

void writeRows(HistoryFormat format, const std::vector<history::UpdateRow>& rows, std::ostream& out) {
  if (format == HistoryFormat::Json) {
    history::writeJsonLines(out, rows, text::utcNow());
  } else if (format == HistoryFormat::Csv) {
    history::writeCsv(out, rows);
  } else {
    history::writeTable(out, rows);
  }
}

// Whatever the rows went to must have taken them: a full disk or a closed
// standard output is a failed listing, not an empty one.
int finishListing(std::ostream& to, const std::string& name, std::ostream& err) {
  if (to.flush()) return 0;
  err << "zorvik-updater-cli: cannot write " << name << " (the disk is full, or it was closed)\n";
  return 1;
}

// "-" is standard output, as for every other tool.
int writeListing(HistoryFormat format, const std::string& csvFile, const std::vector<history::UpdateRow>& rows,
                 std::ostream& out, std::ostream& err) {
  if (format != HistoryFormat::Csv || csvFile == "-") {
    writeRows(format, rows, out);
    return finishListing(out, "the update history to standard output", err);
  }
  std::ofstream file(text::pathFromUtf8(csvFile), std::ios::binary | std::ios::trunc);
  writeRows(format, rows, file);
  return finishListing(file, "\"" + csvFile + "\"", err);
}

// The history of one command: the end of the last update may still wait for
// a file another program holds when the command is done. The user has seen
// the result already; here they learn why the program has not ended yet,
// and, once nothing tries any more, whether records are lost.
class CliHistory {
 public:
  CliHistory(const std::string& path, const std::string& frontEnd, const std::string& operatorName,
             std::chrono::milliseconds exitWait, std::ostream& err)
      : recorders_(path, frontEnd, operatorName, history::HistoryRecorders::kRetryPause, std::chrono::milliseconds{0}),
        exitWait_(exitWait),
        err_(err) {}
  ~CliHistory() {
    if (recorders_.waitUntilWritten(std::chrono::milliseconds{0})) return;
    err_ << "zorvik-updater-cli: writing the update history (another program holds it, or the disk is full)...\n";
    const std::size_t lost = recorders_.close(exitWait_);
    if (lost == 0) return;
    err_ << "zorvik-updater-cli: the update history could not be written ("
         << recorders_.writeProblem().value_or("no answer") << "): "
         << (lost == 1 ? std::string("the record of this update is lost")
                       : "the records of " + std::to_string(lost) + " updates are lost")
         << "\n";
  }
  CliHistory(const CliHistory&) = delete;
  CliHistory& operator=(const CliHistory&) = delete;

  std::shared_ptr<session::UpdateRecorder> make() const { return recorders_.make(); }
  std::string open() const { return recorders_.open(); }

 private:
  history::HistoryRecorders recorders_;
  std::chrono::milliseconds exitWait_;
  std::ostream& err_;
};

}  // namespace

OpenedHistory openRecorders(const std::string& path, const std::string& frontEnd, const std::string& operatorName,
                            std::chrono::milliseconds exitWait, std::ostream& err) {
  auto history = std::make_shared<CliHistory>(path, frontEnd, operatorName, exitWait, err);
  OpenedHistory opened;
  if (!path.empty()) opened.problem = history->open();
  if (opened.problem.empty()) opened.recorders = [history] { return history->make(); };
  return opened;
}

int listHistory(const std::string& path, HistoryFormat format, const std::string& csvFile,
                std::optional<std::uint32_t> serial, std::ostream& out, std::ostream& err) {
  try {
    const std::string file = path.empty() ? history::defaultHistoryPath() : path;
    const std::optional<std::vector<history::UpdateRow>> rows = history::existingRows(file, serial);
    if (!rows) {
      if (!path.empty()) {
        err << "zorvik-updater-cli: no update history at \"" << path
            << "\": no such file (an update or a station with --history-db makes it)\n";
        return 1;
      }
      if (format != HistoryFormat::Table) return writeListing(format, csvFile, {}, out, err);
      out << "No update history yet: no update has been recorded here.\n";
      return finishListing(out, "the update history to standard output", err);
    }
    return writeListing(format, csvFile, *rows, out, err);
  } catch (const history::HistoryError& e) {
    err << "zorvik-updater-cli: " << e.what();
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (path.empty() && dataHome != nullptr && *dataHome != '\0')
      err << " (the default place, under XDG_DATA_HOME \"" << dataHome << "\")";
    err << '\n';
    return 1;
  }
}

namespace {

// The rows not yet handed on, each with the key and revision the server
// keeps them by.
std::string exportLines(const std::vector<history::OutboxRow>& rows) {
  const std::string now = text::utcNow();
  std::string lines;
  for (const history::OutboxRow& r : rows) {
    lines +=
        history::jsonLine(r.row, {{"runId", "\"" + r.runId + "\""}, {"revision", std::to_string(r.revision)}}, now);
  }
  return lines;
}

// Appends, so that an earlier export not yet carried to the server stays in
// the file: importing a row twice adds nothing there.
bool appendTo(const std::string& file, const std::string& lines) {
  std::ofstream to(text::pathFromUtf8(file), std::ios::binary | std::ios::app);
  to << lines;
  to.close();
  return !to.fail();
}

}  // namespace

int exportHistory(const std::string& path, const std::string& file, std::ostream& out, std::ostream& err) {
  try {
    const std::string from = path.empty() ? history::defaultHistoryPath() : path;
    std::error_code missing;
    if (!std::filesystem::exists(text::pathFromUtf8(from), missing)) {
      if (!path.empty()) {
        err << "zorvik-updater-cli: no update history at \"" << path << "\": no such file\n";
        return 1;
      }
      if (!appendTo(file, {})) {
        err << "zorvik-updater-cli: cannot write \"" << file << "\"\n";
        return 1;
      }
      out << "history export: 0 rows written to " << file << " (no update history here yet)\n";
      return 0;
    }
    history::SqliteHistory local(from);
    const std::vector<history::OutboxRow> rows =
        local.unsentRows(static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()));
    if (!appendTo(file, exportLines(rows))) {
      err << "zorvik-updater-cli: cannot write \"" << file << "\" (the disk is full, or no such folder): nothing "
          << "was marked exported\n";
      return 1;
    }
    // Marked only once the file holds them. A row whose end came meanwhile
    // keeps its newer revision waiting for the next export.
    for (const history::OutboxRow& r : rows) local.markSent(r.runId, r.revision);
    out << "history export: " << rows.size() << (rows.size() == 1 ? " row" : " rows") << " written to " << file << '\n';
    return 0;
  } catch (const history::HistoryError& e) {
    err << "zorvik-updater-cli: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace zorvik::cli
