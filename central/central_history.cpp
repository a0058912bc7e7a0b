/*
 * Stores update-run records in a PostgreSQL database through libpq and reads them back. The
 * constructor turns the server setting into a connection string and connects, adding a connect
 * timeout when none is given. It builds a display name for messages and sets the session time zone
 * to UTC. Every statement goes through Impl::run, which turns a failed result into a CentralError
 * classed by SQLSTATE and connection state, with any password cut from the text. prepareSchema
 * creates the tables under a session advisory lock if they are absent, and checkSchema only
 * refuses a newer layout. upsert writes a run keyed by run_id and keeps the highest revision,
 * while runs, fleet and recall query the stored rows.
 */
#include "central/central_history.h"

#include <libpq-fe.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvik::central {
namespace {

// Deleters let unique_ptr release the connection, results and parsed options on every path,
// including when fail throws.
struct ConnectionCloser {
  void operator()(PGconn* connection) const noexcept { PQfinish(connection); }
};
struct ResultClearer {
  void operator()(PGresult* result) const noexcept { PQclear(result); }
};
struct OptionsFreer {
  void operator()(PQconninfoOption* options) const noexcept { PQconninfoFree(options); }
};
using ConnectionHandle = std::unique_ptr<PGconn, ConnectionCloser>;
using ResultHandle = std::unique_ptr<PGresult, ResultClearer>;
using OptionsHandle = std::unique_ptr<PQconninfoOption, OptionsFreer>;

// Waited for when neither the setting nor PGCONNECT_TIMEOUT says: without a
// limit, a server that is down behind a silent firewall holds the forwarder
// for minutes.
constexpr const char* kDefaultConnectTimeout = "10";

// A name alone is a service of pg_service.conf; anything with a '=' or a
// URI is a connection string.
std::string asConnectionString(const std::string& server) {
  if (server.find('=') != std::string::npos || server.starts_with("postgres://") ||
      server.starts_with("postgresql://")) {
    return server;
  }
  return server.empty() ? std::string() : "service=" + server;
}

// The first line of a libpq message, with every copy of the password cut out.
std::string firstLine(std::string_view message, const std::string& password) {
  // Strips at most one "FATAL:  " and then one "ERROR:  " prefix. For example, "FATAL:  password
  // authentication failed for user x\nDETAIL..." yields "password authentication failed for user
  // x".
  std::string line(message.substr(0, message.find('\n')));
  if (line.starts_with("FATAL:  ")) line.erase(0, 8);
  if (line.starts_with("ERROR:  ")) line.erase(0, 8);
  // An empty password is skipped, because finding an empty string would match at every position.
  if (!password.empty()) {
    for (auto at = line.find(password); at != std::string::npos; at = line.find(password, at)) {
      line.replace(at, password.size(), "***");
    }
  }
  return line;
}

// The password of a connection string as parsed, to keep it out of any line.
std::string passwordIn(PQconninfoOption* options) {
  // The option array ends at an entry whose keyword is null. val is null for keywords the string
  // does not set.
  for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val != nullptr) return option->val;
  }
  return {};
}

bool hasOption(PQconninfoOption* options, std::string_view keyword) {
  for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
    // A keyword set to an empty value counts as absent, so "connect_timeout=" still gets the
    // default timeout.
    if (keyword == option->keyword && option->val != nullptr && *option->val != '\0') return true;
  }
  return false;
}

// libpq says a refused login in several ways, none with a code of its own
// before the session exists.
bool loginRefused(std::string_view message) {
  // Matched as substrings anywhere in the message. For example, "role \"" catches a message saying
  // a named role does not exist.
  for (std::string_view said : {"password authentication failed", "no password supplied", "authentication failed",
                                "pg_hba.conf", "role \"", "Kerberos", "certificate"}) {
    if (message.find(said) != std::string_view::npos) return true;
  }
  return false;
}

// The version-1 layout, run only by prepareSchema inside its transaction when no schema_version
// table exists. Only schema_version has IF NOT EXISTS, so running the script a second time would
// fail on update_runs; the lock and the recheck keep that from happening.
constexpr const char* kCreateVersion1 = R"sql(
CREATE TABLE IF NOT EXISTS schema_version (version integer NOT NULL);
CREATE TABLE update_runs (
  run_id uuid PRIMARY KEY,
  revision bigint NOT NULL,
  start_time timestamptz NOT NULL,
  host text NOT NULL,
  pid bigint NOT NULL,
  port text NOT NULL,
  adapter_serial text NOT NULL,
  front_end text NOT NULL,
  operator text NOT NULL,
  serial_number bigint,
  ended boolean NOT NULL,
  device_class integer,
  app_version_before integer,
  image_chosen boolean,
  image_version_high integer,
  image_version_low integer,
  image_print integer,
  image_bootloader integer,
  image_bootloader_version integer,
  image_sha256 text,
  result_code integer,
  result_text text,
  image_sent boolean,
  repeats integer,
  duration_ms bigint,
  result_kind text,
  logger_state text,
  class_after_restart integer,
  written_by text NOT NULL DEFAULT current_user,
  received_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX update_runs_by_serial ON update_runs (serial_number);
CREATE INDEX update_runs_by_start ON update_runs (start_time);
CREATE INDEX update_runs_by_host ON update_runs (host, start_time);
INSERT INTO schema_version (version) VALUES (1);
)sql";

// The lock that lets one station at a time make the tables. Held by the
// session, not the transaction: see prepareSchema.
constexpr const char* kSchemaLock = "SELECT pg_advisory_lock(7320145902881)";
// The lock is session-level, so it must be released on the same connection that took it.
constexpr const char* kSchemaUnlock = "SELECT pg_advisory_unlock(7320145902881)";

// $1..$28 follow upsertParameters' order. The identity columns (start_time, host, pid, port, ...)
// are written only on the first insert. Say the stored revision is 3: resending revision 2 or 3
// changes nothing and raises no error, while revision 4 replaces the result columns and
// received_at.
constexpr const char* kUpsert = R"sql(
INSERT INTO update_runs (run_id, revision, start_time, host, pid, port, adapter_serial, front_end, operator,
  serial_number, ended, device_class, app_version_before, image_chosen, image_version_high, image_version_low,
  image_print, image_bootloader, image_bootloader_version, image_sha256, result_code, result_text, image_sent,
  repeats, duration_ms, result_kind, logger_state, class_after_restart)
VALUES ($1::uuid, $2, $3::timestamptz, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19,
  $20, $21, $22, $23, $24, $25, $26, $27, $28)
ON CONFLICT (run_id) DO UPDATE SET revision = EXCLUDED.revision, serial_number = EXCLUDED.serial_number,
  ended = EXCLUDED.ended, device_class = EXCLUDED.device_class, app_version_before = EXCLUDED.app_version_before,
  image_chosen = EXCLUDED.image_chosen, image_version_high = EXCLUDED.image_version_high,
  image_version_low = EXCLUDED.image_version_low, image_print = EXCLUDED.image_print,
  image_bootloader = EXCLUDED.image_bootloader, image_bootloader_version = EXCLUDED.image_bootloader_version,
  image_sha256 = EXCLUDED.image_sha256, result_code = EXCLUDED.result_code, result_text = EXCLUDED.result_text,
  image_sent = EXCLUDED.image_sent, repeats = EXCLUDED.repeats, duration_ms = EXCLUDED.duration_ms,
  result_kind = EXCLUDED.result_kind, logger_state = EXCLUDED.logger_state,
  class_after_restart = EXCLUDED.class_after_restart, received_at = now()
WHERE update_runs.revision < EXCLUDED.revision
)sql";

// A NULL filter parameter switches its condition off, so three NULLs return every run. Rows come
// newest start first, with run_id breaking ties. The column order is exactly what readRun reads by
// index.
constexpr const char* kSelectRuns = R"sql(
SELECT run_id::text, revision, to_char(start_time AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), host, pid,
  port, adapter_serial, front_end, operator, serial_number, ended, device_class, app_version_before, image_chosen,
  image_version_high, image_version_low, image_print, image_bootloader, image_bootloader_version, image_sha256,
  result_code, result_text, image_sent, repeats, duration_ms, result_kind, logger_state, class_after_restart
FROM update_runs
WHERE ($1::bigint IS NULL OR serial_number = $1) AND ($2::timestamptz IS NULL OR start_time >= $2)
  AND ($3::text IS NULL OR host = $3)
ORDER BY start_time DESC, run_id
)sql";

// Each logger's newest ended update that tells what it runs afterwards.
constexpr const char* kLastKnown = R"sql(
SELECT DISTINCT ON (serial_number) serial_number,
  CASE WHEN image_sent THEN image_version_high * 256 + image_version_low ELSE app_version_before END AS firmware,
  to_char(start_time AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"') AS when_utc, host, port, operator
FROM update_runs
WHERE ended AND serial_number IS NOT NULL AND (image_sent OR app_version_before <> 0)
ORDER BY serial_number, start_time DESC
)sql";

// %LAST% is a marker that withLastKnown replaces. The result has one row per serial number, in the
// column order fleet() reads: serial, firmware, time, host, port, operator. Firmware is
// high*256+low when an image was sent, so version 2.5 gives 517.
constexpr const char* kFleet = "SELECT * FROM (%LAST%) AS last ORDER BY serial_number";

// "got" keeps each logger's earliest ended run that sent image $1.$2, since start_time is
// ascending here. The last column is true only while that logger's last-known firmware still
// equals the version. It is false when the logger moved on or has no last-known row, and firmware
// then reads 0.
constexpr const char* kRecall = R"sql(
SELECT got.serial_number, got.received_utc, got.host, got.operator, coalesce(last.firmware, 0),
  coalesce(last.firmware = $1::integer * 256 + $2::integer, false)
FROM (SELECT DISTINCT ON (serial_number) serial_number, host, operator,
        to_char(start_time AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"') AS received_utc
      FROM update_runs
      WHERE ended AND image_sent AND serial_number IS NOT NULL AND image_version_high = $1::integer AND image_version_low = $2::integer
      ORDER BY serial_number, start_time) AS got
LEFT JOIN (%LAST%) AS last ON last.serial_number = got.serial_number
ORDER BY got.serial_number
)sql";

// A query with the last-known subquery put in its place.
std::string withLastKnown(const char* sql) {
  // Both callers pass SQL holding the marker exactly once, so find succeeds and only that one
  // place is replaced.
  std::string text = sql;
  const std::string mark = "%LAST%";
  text.replace(text.find(mark), mark.size(), kLastKnown);
  return text;
}

// Texts as the server takes them: PostgreSQL's text holds no zero byte, so
// one (only a logger's garbled answer could bring it) becomes U+FFFD instead
// of a row the server refuses for ever.
std::string serverText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\0') {
      // The three UTF-8 bytes of U+FFFD, so "A\0B" is sent as 'A', those three bytes, then 'B'.
      out += "\xEF\xBF\xBD";
    } else {
      out += c;
    }
  }
  return out;
}

// The parameters of one statement, kept as texts (NULL where absent).
class Parameters {
 public:
  // values_ and present_ always grow together, so index i of each describes parameter $i+1.
  void add(std::string value) {
    values_.push_back(std::move(value));
    present_.push_back(true);
  }
  void add(std::int64_t value) { add(std::to_string(value)); }
  // Sent as the text "true" or "false", which PostgreSQL accepts for boolean columns.
  void add(bool value) { add(std::string(value ? "true" : "false")); }
  void addNull() {
    values_.emplace_back();
    present_.push_back(false);
  }
  template <class T>
  void add(const std::optional<T>& value) {
    if (value)
      add(static_cast<std::conditional_t<std::is_same_v<T, bool> || std::is_same_v<T, std::string>, T, std::int64_t>>(
          *value));
    else addNull();
  }

  // The pointers point into values_. They stay valid only while this object lives unchanged, which
  // run ensures by holding parameters across PQexecParams.
  std::vector<const char*> pointers() const {
    std::vector<const char*> p;
    for (std::size_t i = 0; i < values_.size(); ++i) p.push_back(present_[i] ? values_[i].c_str() : nullptr);
    return p;
  }
  int size() const { return static_cast<int>(values_.size()); }

 private:
  std::vector<std::string> values_;
  std::vector<bool> present_;
};

std::int64_t number(PGresult* result, int row, int column) {
  // NULL reads as 0, so callers that must tell NULL apart check isNull first.
  return PQgetisnull(result, row, column) ? 0 : std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}
std::string text(PGresult* result, int row, int column) {
  // Uses libpq's reported length rather than stopping at the first zero byte.
  return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}
// "t" is the text form libpq returns for boolean true. NULL gives an empty string and so reads as
// false.
bool flag(PGresult* result, int row, int column) { return text(result, row, column) == "t"; }
bool isNull(PGresult* result, int row, int column) { return PQgetisnull(result, row, column) != 0; }

RunRecord readRun(PGresult* r, int i) {
  // Indexes follow kSelectRuns' SELECT list. For a run that has not ended, the result fields keep
  // RunRecord's defaults, matching the NULLs upsertParameters writes.
  RunRecord run;
  run.runId = text(r, i, 0);
  run.revision = number(r, i, 1);
  run.startUtc = text(r, i, 2);
  run.host = text(r, i, 3);
  run.pid = number(r, i, 4);
  run.port = text(r, i, 5);
  run.adapterSerial = text(r, i, 6);
  run.frontEnd = text(r, i, 7);
  run.operatorName = text(r, i, 8);
  // Left empty when the column is NULL, unlike number's 0.
  if (!isNull(r, i, 9)) run.serialNumber = static_cast<std::uint32_t>(number(r, i, 9));
  run.ended = flag(r, i, 10);
  if (!run.ended) return run;
  run.deviceClass = static_cast<std::int32_t>(number(r, i, 11));
  run.appVersionBefore = static_cast<std::int32_t>(number(r, i, 12));
  run.imageChosen = flag(r, i, 13);
  run.imageVersionHigh = static_cast<std::int32_t>(number(r, i, 14));
  run.imageVersionLow = static_cast<std::int32_t>(number(r, i, 15));
  run.imagePrint = static_cast<std::int32_t>(number(r, i, 16));
  run.imageBootloader = static_cast<std::int32_t>(number(r, i, 17));
  run.imageBootloaderVersion = static_cast<std::int32_t>(number(r, i, 18));
  run.imageSha256 = text(r, i, 19);
  run.resultCode = static_cast<std::int32_t>(number(r, i, 20));
  run.resultText = text(r, i, 21);
  if (!isNull(r, i, 22)) run.imageSent = flag(r, i, 22);
  run.repeats = static_cast<std::int32_t>(number(r, i, 23));
  run.durationMs = number(r, i, 24);
  run.resultKind = text(r, i, 25);
  if (!isNull(r, i, 26)) run.loggerState = text(r, i, 26);
  if (!isNull(r, i, 27)) run.classAfterRestart = static_cast<std::int32_t>(number(r, i, 27));
  return run;
}

// Builds 28 parameters in kUpsert's order: 11 identity fields, then 17 result fields, or 17 NULLs
// while the run has not ended.
Parameters upsertParameters(const RunRecord& run) {
  Parameters p;
  p.add(run.runId);
  p.add(run.revision);
  p.add(run.startUtc);
  p.add(serverText(run.host));
  p.add(run.pid);
  p.add(serverText(run.port));
  p.add(serverText(run.adapterSerial));
  p.add(serverText(run.frontEnd));
  p.add(serverText(run.operatorName));
  p.add(run.serialNumber);
  p.add(run.ended);
  if (run.ended) {
    // Wrapped as int64_t so the integer overload of add is chosen.
    for (const std::int64_t value : {std::int64_t{run.deviceClass}, std::int64_t{run.appVersionBefore}}) p.add(value);
    p.add(run.imageChosen);
    for (const std::int64_t value :
         {run.imageVersionHigh, run.imageVersionLow, run.imagePrint, run.imageBootloader, run.imageBootloaderVersion}) {
      p.add(value);
    }
    p.add(serverText(run.imageSha256));
    p.add(std::int64_t{run.resultCode});
    p.add(serverText(run.resultText));
    // Goes through the optional overload, so an absent value is stored as NULL, as are
    // serialNumber and classAfterRestart.
    p.add(run.imageSent);
    p.add(std::int64_t{run.repeats});
    p.add(run.durationMs);
    p.add(serverText(run.resultKind));
    if (run.loggerState) p.add(serverText(*run.loggerState));
    else p.addNull();
    p.add(run.classAfterRestart);
  } else {
    for (int i = 0; i < 17; ++i) p.addNull();
  }
  return p;
}

}  // namespace

// ServerError, and any value not listed, gets the generic wording.
std::string causeText(Cause cause) {
  switch (cause) {
    case Cause::CannotConnect:
      return "cannot connect";
    case Cause::LoginRefused:
      return "login refused";
    case Cause::NoPermission:
      return "no permission";
    case Cause::NewerSchema:
      return "written by a newer updater";
    case Cause::ServerError:
      break;
  }
  return "refused by the server";
}

struct CentralHistory::Impl {
  ConnectionHandle connection;
  std::string name;
  std::string password;

  // For example: "central history db1:6000/runs: no permission: permission denied for table
  // update_runs".
  [[noreturn]] void fail(Cause cause, std::string_view message) const {
    throw CentralError(cause,
                       "central history " + name + ": " + causeText(cause) + ": " + firstLine(message, password));
  }

  // Runs a statement; a failed one throws, named by its cause.
  ResultHandle run(const char* sql, const Parameters& parameters = {}) {
    const std::vector<const char*> values = parameters.pointers();
    // Asks for text results. Null parameter types let the server infer types from the casts in the
    // SQL. A null result, such as on out-of-memory, is still passed to check.
    ResultHandle result(PQexecParams(connection.get(), sql, parameters.size(), nullptr,
                                     values.empty() ? nullptr : values.data(), nullptr, nullptr, 0));
    check(result);
    return result;
  }

  void check(const ResultHandle& result) const {
    // A missing result counts as a fatal error and takes its message from the connection.
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view code = state != nullptr ? state : "";
    const std::string message = result ? PQresultErrorMessage(result.get()) : PQerrorMessage(connection.get());
    // 42501 is insufficient_privilege and class 08 is connection exceptions. A permission error is
    // tested first, then a lost link, and anything else is a server error.
    if (code == "42501") fail(Cause::NoPermission, message);
    if (PQstatus(connection.get()) == CONNECTION_BAD || code.starts_with("08")) fail(Cause::CannotConnect, message);
    fail(Cause::ServerError, message);
  }

  // Runs constant SQL of several statements, written in this file.
  void runScript(const char* sql) {
    // PQexec is used because the script holds several statements, which PQexecParams does not
    // accept in one call.
    const ResultHandle result(PQexec(connection.get(), sql));
    check(result);
  }

  // The layout version; 0 when the database has no tables of ours.
  int schemaVersion() {
    // to_regclass gives NULL for a missing table instead of raising an error, so a fresh database
    // reads as 0 without aborting an open transaction.
    const ResultHandle exists = run("SELECT to_regclass('schema_version') IS NOT NULL");
    if (!flag(exists.get(), 0, 0)) return 0;
    const ResultHandle version = run("SELECT coalesce(max(version), 0) FROM schema_version");
    return static_cast<int>(number(version.get(), 0, 0));
  }

  void refuseNewer(int version) const {
    // An equal or older version passes; only a higher one throws.
    if (version <= kSchemaVersion) return;
    throw CentralError(Cause::NewerSchema, "central history " + name + ": written by a newer updater (schema " +
                                               std::to_string(version) + ", this one knows up to " +
                                               std::to_string(kSchemaVersion) + "); left as it is, nothing sent");
  }
};

CentralHistory::CentralHistory(const std::string& server) : impl_(std::make_unique<Impl>()) {
  const std::string connection = asConnectionString(server);
  char* parseError = nullptr;
  // libpq's message about a string it cannot read quotes the string, which
  // may hold the password: only that it could not be read is said.
  OptionsHandle options(PQconninfoParse(connection.c_str(), &parseError));
  // The parse error text is freed unread, so the quoted string never reaches a message.
  if (parseError != nullptr) PQfreemem(parseError);
  if (!options) {
    throw CentralError(Cause::CannotConnect,
                       "central history: cannot connect: the server setting is neither a connection string nor a "
                       "service name libpq can read");
  }
  impl_->password = passwordIn(options.get());
  const char* envTimeout = std::getenv("PGCONNECT_TIMEOUT");
  // PGCONNECT_TIMEOUT set to an empty string counts as not given.
  const bool timeoutGiven = hasOption(options.get(), "connect_timeout") || (envTimeout != nullptr && *envTimeout);
  // dbname is expanded into the whole connection string, which overrides
  // the keywords before it: our default never replaces a given timeout.
  const std::array<const char*, 4> keywords = {"connect_timeout", "fallback_application_name", "dbname", nullptr};
  const std::array<const char*, 4> values = {timeoutGiven ? nullptr : kDefaultConnectTimeout, "zorvik-updater",
                                             connection.c_str(), nullptr};
  // expand_dbname=1 makes libpq read the dbname value as a full connection string. A null value in
  // the list leaves that keyword unset, so "service=x connect_timeout=3" keeps its 3.
  impl_->connection.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
  if (!impl_->connection) throw CentralError(Cause::CannotConnect, "central history: cannot connect: out of memory");
  PGconn* raw = impl_->connection.get();
  const std::string host = PQhost(raw) != nullptr ? PQhost(raw) : "";
  const std::string port = PQport(raw) != nullptr ? PQport(raw) : "";
  const std::string database = PQdb(raw) != nullptr ? PQdb(raw) : "";
  // Host "" with port "5432" and database "runs" gives "localhost/runs". Host "db1" with port
  // "6000" gives "db1:6000/runs". Every later error message starts with this name.
  impl_->name = (host.empty() ? std::string("localhost") : host) +
                (port.empty() || port == "5432" ? std::string() : ":" + port) + "/" + database;
  // A failed connection throws, so no CentralHistory exists without a working session.
  if (PQstatus(raw) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(raw);
    // A server that refused the login answered: that is no lost link.
    impl_->fail(loginRefused(message) ? Cause::LoginRefused : Cause::CannotConnect,
                message.starts_with("connection to server") && message.find("failed: ") != std::string::npos
                    ? message.substr(message.find("failed: ") + 8)
                    : message);
  }
  // Makes timestamps sent without an offset, such as startUtc in upsert, read as UTC.
  impl_->run("SET TIME ZONE 'UTC'");
}

CentralHistory::~CentralHistory() = default;

const std::string& CentralHistory::name() const { return impl_->name; }

// Only reads; it never creates or locks anything.
void CentralHistory::checkSchema() { impl_->refuseNewer(impl_->schemaVersion()); }

void CentralHistory::prepareSchema() {
  // Looking first only reads: a current or newer layout is never locked or touched.
  const int version = impl_->schemaVersion();
  impl_->refuseNewer(version);
  // Only a missing layout (version 0) gets the script below. A non-zero older version goes through
  // the lock and transaction without being changed.
  if (version == kSchemaVersion) return;
  // The lock is waited for before the transaction begins: a transaction that
  // began before another station made the tables keeps its catalog as it
  // was, and would not see them ("relation already exists").
  impl_->run(kSchemaLock);
  // The lock is already held here, so every failure path below must release it.
  try {
    impl_->run("BEGIN");
    const int now = impl_->schemaVersion();  // another station may have made them meanwhile
    impl_->refuseNewer(now);
    if (now == 0) impl_->runScript(kCreateVersion1);
    impl_->run("COMMIT");
  } catch (...) {
    // Results are discarded so that the original exception, not one raised during cleanup, is the
    // one rethrown.
    PQclear(PQexec(impl_->connection.get(), "ROLLBACK"));
    PQclear(PQexec(impl_->connection.get(), kSchemaUnlock));
    throw;
  }
  // Released only after COMMIT, so a station waiting on the lock finds the tables already
  // committed.
  impl_->run(kSchemaUnlock);
}

// A revision that is not newer than the stored one leaves the row as it is, without an error.
void CentralHistory::upsert(const RunRecord& run) { impl_->run(kUpsert, upsertParameters(run)); }

std::vector<RunRecord> CentralHistory::runs(const RunFilter& filter) {
  Parameters p;
  p.add(filter.serialNumber);
  p.add(filter.sinceUtc);
  p.add(filter.host);
  const ResultHandle result = impl_->run(kSelectRuns, p);
  std::vector<RunRecord> runs;
  // Rows are copied out before result frees the libpq data at the end of the scope.
  for (int i = 0; i < PQntuples(result.get()); ++i) runs.push_back(readRun(result.get(), i));
  return runs;
}

std::vector<FleetEntry> CentralHistory::fleet() {
  const std::string sql = withLastKnown(kFleet);
  const ResultHandle result = impl_->run(sql.c_str());
  std::vector<FleetEntry> entries;
  for (int i = 0; i < PQntuples(result.get()); ++i) {
    PGresult* r = result.get();
    // Columns follow kLastKnown: serial, firmware, time, host, port, operator.
    entries.push_back(FleetEntry{static_cast<std::uint32_t>(number(r, i, 0)),
                                 static_cast<std::int32_t>(number(r, i, 1)), text(r, i, 2), text(r, i, 3),
                                 text(r, i, 4), text(r, i, 5)});
  }
  return entries;
}

// The two parts are sent separately; the SQL joins them as high*256+low to compare with firmware.
std::vector<RecallEntry> CentralHistory::recall(std::uint16_t imageVersionHigh, std::uint16_t imageVersionLow) {
  const std::string sql = withLastKnown(kRecall);
  Parameters p;
  p.add(std::int64_t{imageVersionHigh});
  p.add(std::int64_t{imageVersionLow});
  const ResultHandle result = impl_->run(sql.c_str(), p);
  std::vector<RecallEntry> entries;
  for (int i = 0; i < PQntuples(result.get()); ++i) {
    PGresult* r = result.get();
    entries.push_back(RecallEntry{static_cast<std::uint32_t>(number(r, i, 0)), text(r, i, 1), text(r, i, 2),
                                  text(r, i, 3), static_cast<std::int32_t>(number(r, i, 4)), flag(r, i, 5)});
  }
  return entries;
}

}  // namespace zorvik::central
