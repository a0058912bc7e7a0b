// A site's central update history on a PostgreSQL server, reached through
// libpq: every station and technician's PC sends its rows there, keyed by
// their run ids, and quality staff ask it about the whole site. This library
// knows only libpq and the plain records below; the local history file and
// what is sent from it are the forwarder's business.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik::central {

// Why the server could not be used, in the words the status lines show.
enum class Cause {
  CannotConnect,  // no server answers there (host unknown, nothing listening, timed out, link lost)
  LoginRefused,   // it answered and refused the user or the password
  NoPermission,   // logged in, but the role may not do this
  NewerSchema,    // the tables were made by a newer updater; left alone
  ServerError,    // anything else the server refused
};

std::string causeText(Cause cause);

// One line naming the server (host and database, never the password) and
// the cause.
class CentralError : public std::runtime_error {
 public:
  CentralError(Cause cause, const std::string& line) : std::runtime_error(line), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

// One update as the site keeps it: what its station knew when it started,
// its logger, and, once it ended, how.
struct RunRecord {
  std::string runId;          // UUID, the key
  std::int64_t revision = 0;  // the station's count of writes to it: a lower one never replaces a higher
  std::string startUtc;       // ISO 8601 UTC with milliseconds
  std::string host;
  std::int64_t pid = 0;
  std::string port;
  std::string adapterSerial;
  std::string frontEnd;
  std::string operatorName;
  std::optional<std::uint32_t> serialNumber;
  bool ended = false;  // the fields below hold only when it did
  std::int32_t deviceClass = 0;
  std::int32_t appVersionBefore = 0;
  bool imageChosen = false;
  std::int32_t imageVersionHigh = 0;
  std::int32_t imageVersionLow = 0;
  std::int32_t imagePrint = 0;
  std::int32_t imageBootloader = 0;
  std::int32_t imageBootloaderVersion = 0;
  std::string imageSha256;
  std::int32_t resultCode = 0;
  std::string resultText;
  std::optional<bool> imageSent;
  std::int32_t repeats = 0;
  std::int64_t durationMs = 0;
  std::string resultKind;  // "update", "read info", "skipped"
  std::optional<std::string> loggerState;
  std::optional<std::int32_t> classAfterRestart;
  friend bool operator==(const RunRecord&, const RunRecord&) = default;
};

// Which runs a question is about; every field left empty asks nothing.
struct RunFilter {
  std::optional<std::uint32_t> serialNumber;
  std::optional<std::string> sinceUtc;  // started at or after
  std::optional<std::string> host;      // the station's host name
};

// A logger's last known firmware, from its newest ended update that knew
// it: the image, when the whole image went out, else the version it ran
// before. Versions are words: major in the high byte, minor in the low.
struct FleetEntry {
  std::uint32_t serialNumber = 0;
  std::int32_t firmware = 0;
  std::string whenUtc;  // that update's start
  std::string host;
  std::string port;
  std::string operatorName;
};

// A logger that received an image, and whether it runs it still.
struct RecallEntry {
  std::uint32_t serialNumber = 0;
  std::string receivedUtc;  // the start of its first update that sent the image whole
  std::string host;
  std::string operatorName;
  std::int32_t firmwareNow = 0;  // as FleetEntry::firmware
  bool stillRuns = false;
};

class CentralHistory {
 public:
  // The layout of the tables this code reads and writes.
  static constexpr int kSchemaVersion = 1;

  // Connects. `server`: a libpq connection string or URI, or the name of a
  // service of pg_service.conf; libpq's own settings (PGSERVICE, ~/.pgpass,
  // sslmode, PGCONNECT_TIMEOUT, ...) apply as they do for its other users.
  // Throws CentralError.
  explicit CentralHistory(const std::string& server);
  ~CentralHistory();
  CentralHistory(const CentralHistory&) = delete;
  CentralHistory& operator=(const CentralHistory&) = delete;

  // "host:port/database" as connected, for messages.
  const std::string& name() const;

  // Creates the tables on an empty database and brings older ones up to
  // date; a current layout is left alone, and a newer one is refused
  // (NewerSchema) with nothing written. Several stations may do it at once.
  void prepareSchema();
  // Only checks, for a reader that may not create anything.
  void checkSchema();

  // Inserts the run, or updates it when this revision is newer than the one
  // the server has; the same revision sent again changes nothing. Throws
  // CentralError.
  void upsert(const RunRecord& run);

  // Newest first.
  std::vector<RunRecord> runs(const RunFilter& filter);
  // By serial number.
  std::vector<FleetEntry> fleet();
  std::vector<RecallEntry> recall(std::uint16_t imageVersionHigh, std::uint16_t imageVersionLow);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zorvik::central
