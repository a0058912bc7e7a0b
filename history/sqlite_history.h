// The update history in an SQLite file. The window, the command line and the
// station may share one file, each process writing at the same moment: the
// file runs in WAL mode, and a writer that finds it locked waits (up to
// kBusyTimeoutMs) instead of failing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/update_history.h"

namespace zorvik::history {

// A row as the outbox of a central history hands it on: its key there and
// which of its writes it is.
struct OutboxRow {
  UpdateRow row;
  std::string runId;          // random UUID, made when the row was started
  std::int64_t revision = 0;  // grows with every write to the row
};

class SqliteHistory final : public UpdateHistory {
 public:
  // The layout this code reads and writes, kept in PRAGMA user_version.
  static constexpr int kSchemaVersion = 5;
  static constexpr int kBusyTimeoutMs = 5000;
  // Long enough for another writer's single write, short enough not to be
  // noticed by a person.
  static constexpr int kBriefBusyTimeoutMs = 200;

  // Opens the file, creating it and its parent directories when missing, and
  // brings an older layout up to kSchemaVersion. Throws HistoryError (naming
  // the file) when it cannot be opened or written, is not a database, is
  // some other program's database, or has a newer layout than this code
  // knows; such a file is left as it was.
  explicit SqliteHistory(const std::string& path);
  ~SqliteHistory() override;
  SqliteHistory(const SqliteHistory&) = delete;
  SqliteHistory& operator=(const SqliteHistory&) = delete;

  const std::string& path() const;

  // Safe to call from several threads at once. A write into a file that was
  // removed or moved away since it was opened throws RecordLost.
  using UpdateHistory::updateStarted;
  std::int64_t updateStarted(const UpdateStart& start, LockWait wait) override;
  using UpdateHistory::serialNumberRead;
  using UpdateHistory::updateEnded;
  void serialNumberRead(std::int64_t id, std::uint32_t serialNumber, LockWait wait) override;
  void updateEnded(std::int64_t id, const UpdateEnd& end, LockWait wait) override;
  std::vector<UpdateRow> rows(std::optional<std::uint32_t> serialNumber = std::nullopt) override;

  // The outbox of a central history: rows whose latest write the server has
  // not confirmed, oldest first, at most `limit`; how many there are; and
  // the server's confirmation of a row's `revision`. A confirmation of an
  // older revision than one already marked, or of one the row has not
  // reached, changes nothing. Throw HistoryError.
  std::vector<OutboxRow> unsentRows(std::size_t limit);
  std::size_t unsentCount();
  void markSent(const std::string& runId, std::int64_t revision);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The rows of the history at `path`, newest first (of one logger when a
// serial number is given); none when there is no file. Looking at a history
// never makes one: a mistyped path would otherwise list as an empty history
// while the real one went unseen. Throws HistoryError.
std::optional<std::vector<UpdateRow>> existingRows(const std::string& path,
                                                   std::optional<std::uint32_t> serialNumber = std::nullopt);

}  // namespace zorvik::history
