/*
 * Turns the parsed command line into the options of four history modes and runs them: carrying
 * rows in a file, sending them to the server, asking the site's server, and listing this PC's
 * file. Each mode has a read function that refuses what the mode cannot use and returns its
 * options. check calls it and discards the result; run calls it again before handing the options
 * to the history or central-access calls. The refuse* helpers are shared with other modes, and the
 * order of the refusals decides which message the user sees first.
 */
#include "apps/cli/commands/history_commands.h"

#include <cctype>
#include <chrono>
#include <optional>

#include "apps/cli/central_access.h"
#include "apps/cli/commands/shared_rules.h"
#include "apps/cli/history_access.h"

namespace zorvik::cli {
namespace {

struct CarryOptions {
  std::string exportFile;
  std::string importFile;
  std::string historyDb;
  std::string historyServer;
};

// Both carry switches in one call would leave run unsure which to do, so they are refused
// together; a port, the --station flag, --history and --history-sync are refused in the same
// message.
CarryOptions readCarry(const Arguments& a) {
  refuseUnbuiltServer(a);
  CarryOptions o{a.value("--history-export"), a.value("--history-import"), a.value("--history-db"),
                 a.value("--history-server")};
  if (!a.ports().empty() || a.flag("--station") || a.flag("--history") || a.flag("--history-sync") ||
      (!o.exportFile.empty() && !o.importFile.empty())) {
    throw UsageError{"--history-export and --history-import carry the update history in a file; they go alone"};
  }
  return o;
}

struct SyncOptions {
  std::string historyServer;
  std::string historyDb;
  std::chrono::seconds limit{30};
};

SyncOptions readSync(const Arguments& a) {
  refuseUnbuiltServer(a);
  if (!a.ports().empty() || a.flag("--station") || a.flag("--history")) {
    throw UsageError{"--history-sync sends the update history to the server; it updates and lists nothing"};
  }
  const std::string& timeout = a.value("--timeout");
  // The timeout defaults to 30 seconds and is capped at 86400 seconds, one day; "--timeout 0"
  // passes parseNumber and gives a zero limit.
  const std::uint64_t seconds = timeout.empty() ? 30 : parseNumber(timeout, "--timeout", 86400);
  return {a.value("--history-server"), a.value("--history-db"), std::chrono::seconds(seconds)};
}

// The switches that only the site's server answers.
bool asksSite(const Arguments& a) {
  // --station counts here only with a value; as a bare flag it runs a station, and refuseUpdating
  // refuses that for the listings.
  return a.flag("--fleet") || !a.value("--recall").empty() || !a.value("--since").empty() ||
         !a.value("--station").empty();
}

// A listing names no port and runs no station.
void refuseUpdating(const Arguments& a) {
  if (!a.ports().empty() || a.flag("--station"))
    throw UsageError{"--history lists the update history; it updates nothing"};
}

HistoryFormat formatOf(const Arguments& a) {
  if (a.flag("--json") && !a.value("--csv").empty()) throw UsageError{"--history takes --json or --csv FILE, not both"};
  // --json gives Json, "--csv out.csv" gives Csv, and neither gives Table; both together were
  // refused on the line before.
  return a.flag("--json") ? HistoryFormat::Json : a.value("--csv").empty() ? HistoryFormat::Table : HistoryFormat::Csv;
}

std::optional<std::uint32_t> serialOf(const Arguments& a) {
  const std::string& serial = a.value("--serial");
  if (serial.empty()) return std::nullopt;
  // The cap is the largest uint32, so the cast cannot lose bits; "--serial 4294967296" is refused
  // by parseNumber.
  return static_cast<std::uint32_t>(parseNumber(serial, "--serial", 4294967295ULL));
}

// A date or a time in ISO 8601; the server reads it, after this first check of its shape.
void checkSince(const std::string& since) {
  if (since.empty()) return;
  // For "2026-12-01" the size is 10, the first character is a digit and positions 4 and 7 are
  // dashes, so it passes. "12/01/2026" fails on its dashes and "2026-1-1" on its length. Only
  // these tests are made; the rest is left to the server.
  const bool dateFirst = since.size() >= 10 && std::isdigit(static_cast<unsigned char>(since[0])) != 0 &&
                         since[4] == '-' && since[7] == '-';
  if (!dateFirst) throw UsageError{"--since needs a date or time such as 2026-12-01 or 2026-12-01T08:00:00Z"};
}

// --fleet and --recall ask their own question; the listing's filters are not theirs.
void readFleetOrRecall(const Arguments& a, SiteQuestion& q) {
  // readSite has already stored the filters in q before this call, so any of them given alongside
  // --fleet or --recall is caught here.
  if (!q.since.empty() || !q.station.empty() || q.serial || !q.csvFile.empty()) {
    throw UsageError{"--since, --station, --serial and --csv belong to --history"};
  }
  const std::string& recall = a.value("--recall");
  // Without --fleet this is reached only through --recall, because readSite calls it for just
  // those two.
  q.kind = a.flag("--fleet") ? SiteQuestion::Kind::Fleet : SiteQuestion::Kind::Recall;
  if (recall.empty()) return;
  const auto dot = recall.find('.');
  if (dot == std::string::npos) throw UsageError{"--recall needs an image version such as 6.26"};
  // For "6.26" the dot is at 1, so versionHigh is 6 and versionLow is 26. Each part must be a
  // number up to 255, so "6.26.1" fails on "26.1".
  q.versionHigh = static_cast<std::uint16_t>(parseNumber(recall.substr(0, dot), "--recall", 255));
  q.versionLow = static_cast<std::uint16_t>(parseNumber(recall.substr(dot + 1), "--recall", 255));
}

struct SiteOptions {
  std::string historyServer;
  SiteQuestion question;
};

SiteOptions readSite(const Arguments& a) {
  refuseUnbuiltServer(a);
  refuseTimeout(a);
  const std::string& server = a.value("--history-server");
  // The server check comes before every other rule, so a site question without a server names the
  // missing server rather than some other switch.
  if (asksSite(a) && !centralHistorySet(server)) {
    throw UsageError{
        "--fleet, --recall, --since and --station NAME ask the site's central history: set its server "
        "(--history-server, ZORVIK_HISTORY_SERVER or historyServer= in the settings file)"};
  }
  refuseUpdating(a);
  SiteQuestion q;
  q.format = formatOf(a);
  // Each flag counts as 0 or 1, so any two of the three questions add up to more than 1.
  if (a.flag("--fleet") + a.flag("--history") + !a.value("--recall").empty() > 1) {
    throw UsageError{"ask one of --history, --fleet and --recall"};
  }
  q.csvFile = a.value("--csv");
  checkSince(a.value("--since"));
  q.since = a.value("--since");
  q.station = a.value("--station");
  // Read before the listing's filters are refused: a bad number is named first.
  q.serial = serialOf(a);
  if (a.flag("--fleet") || !a.value("--recall").empty()) readFleetOrRecall(a, q);
  return {server, q};
}

struct ListOptions {
  std::string historyDb;
  HistoryFormat format = HistoryFormat::Table;
  std::string csvFile;
  std::optional<std::uint32_t> serial;
};

ListOptions readList(const Arguments& a) {
  refuseUnbuiltServer(a);
  refuseTimeout(a);
  refuseUpdating(a);
  ListOptions o;
  o.format = formatOf(a);
  // The listing of this PC's file refuses the update-only switches, which it would have no use
  // for.
  if (a.flag("--no-history") || !a.value("--operator").empty()) {
    throw UsageError{"--no-history and --operator belong to updates"};
  }
  o.historyDb = a.value("--history-db");
  o.csvFile = a.value("--csv");
  o.serial = serialOf(a);
  return o;
}

}  // namespace

bool CarryHistoryCommand::chosenBy(const Arguments& a) const {
  return !a.value("--history-export").empty() || !a.value("--history-import").empty();
}

void CarryHistoryCommand::check(const Arguments& a) const { readCarry(a); }

int CarryHistoryCommand::run(const Arguments& a, CliIo& io) const {
  const CarryOptions o = readCarry(a);
  // readCarry refuses both files given together, and chosenBy needs one of them, so an empty
  // export name means an import was asked for.
  if (!o.exportFile.empty()) return exportHistory(o.historyDb, o.exportFile, io.out, io.err);
  return importHistory(o.historyServer, o.importFile, io.out, io.err);
}

std::string_view CarryHistoryCommand::help() const {
  return R"(  --history-export FILE  add to FILE the rows not yet handed on, as JSON lines,
                         for a PC without a server (next time only new ones)
  --history-import FILE  send the rows of such a file to the server
)";
}

void HistorySyncCommand::check(const Arguments& a) const { readSync(a); }

int HistorySyncCommand::run(const Arguments& a, CliIo& io) const {
  const SyncOptions o = readSync(a);
  return syncHistory(o.historyServer, o.historyDb, o.limit, io.out, io.err);
}

std::string_view HistorySyncCommand::help() const {
  return R"(  --history-server CONNINFO
                         the server: a libpq connection string, URI or
                         service name (else ZORVIK_HISTORY_SERVER, else
                         historyServer= in the per-user settings file)
  --history-sync         send the rows the server does not have yet, and say
                         how many went and how many wait
  --timeout SECONDS      ... waiting at most this long (default 30)
)";
}

// A history file named on the line is this PC's, even with a server set.
bool SiteHistoryCommand::chosenBy(const Arguments& a) const {
  // HistoryCommand is also chosen by --history alone, so the two overlap when a server is set, and
  // the dispatcher's order decides between them.
  return asksSite(a) ||
         (a.flag("--history") && a.value("--history-db").empty() && centralHistorySet(a.value("--history-server")));
}

void SiteHistoryCommand::check(const Arguments& a) const { readSite(a); }

int SiteHistoryCommand::run(const Arguments& a, CliIo& io) const {
  const SiteOptions o = readSite(a);
  return askSite(o.historyServer, o.question, io.out, io.err);
}

std::string_view SiteHistoryCommand::help() const {
  return R"(  With a server set, --history lists the whole site's updates from it, and:
  --since TIME           ... only those started at or after TIME (2026-12-01
                         or 2026-12-01T08:00:00Z)
  --station NAME         ... only those of the station with host name NAME
  --fleet                the last known firmware of every logger, with when,
                         where and by whom (--json for JSON lines)
  --recall VERSION       every logger that received image VERSION (6.26), and
                         whether it still runs it (--json for JSON lines)
)";
}

void HistoryCommand::check(const Arguments& a) const { readList(a); }

int HistoryCommand::run(const Arguments& a, CliIo& io) const {
  const ListOptions o = readList(a);
  return listHistory(o.historyDb, o.format, o.csvFile, o.serial, io.out, io.err);
}

std::string_view HistoryCommand::help() const {
  return R"(  --history              list the updates, newest first
  --json | --csv FILE    ... as JSON lines, or as CSV into FILE (- for stdout)
  --serial N             ... of the logger with serial number N only
  --history-db PATH      the history file (default
                         $XDG_DATA_HOME/zorvik-updater/history.sqlite); a
                         regular file, made by the first update; one that
                         cannot be used refuses the update (status 2)
  --operator NAME        the name recorded with each update (default: login name)
  --no-history           record nothing of this update or station
)";
}

}  // namespace zorvik::cli
