/*
 * Writes one history row per update through a write queue shared by every recorder made from one
 * HistoryRecorders. HistoryFile opens the SQLite store and its queue once, on first need, and
 * keeps a failed open as a problem text. Each HistoryRecorder queues the start, the serial number
 * and the end as closures. A shared Record carries the row id from the start's write to later
 * writes and notes when the record can never be written. updateStarted must come first, and
 * updateEnded finishes the record.
 */
#include "history/history_recorder.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "history/history_support.h"
#include "history/sqlite_history.h"
#include "images/sending_order.h"

namespace zorvik::history {
namespace {

// Said when the file cannot be opened, at the update's start.
std::string problem(const std::string& what) {
  return "The update history cannot be kept (" + what + "); the update goes on.";
}

// Said at the end, when the update has ended: its record waits in memory.
std::string endProblem(const std::string& what) {
  return "The update history cannot be written now (" + what +
         "); the record of this update is kept and written as soon as the file can be written.";
}

// Said only once nothing will try to write it any more.
std::string lostProblem(const std::string& what) {
  return "The update history cannot be written (" + what + "): the record of this update is lost.";
}

std::string loggerStateWord(engine::LoggerState state) {
  switch (state) {
    case engine::LoggerState::Untouched:
      return "untouched";
    case engine::LoggerState::InApplication:
      return "in application";
    case engine::LoggerState::InBootloader:
      return "in bootloader";
    case engine::LoggerState::Erased:
      return "erased";
    case engine::LoggerState::Restarted:
      return "restarted";
  }
  // Reached only for a value outside the enum's named states.
  return "untouched";
}

UpdateEnd endOf(const engine::RunRequest& request, const session::UpdateEnding& ending) {
  UpdateEnd end;
  const engine::RunSummary& s = ending.summary;
  end.deviceClass = s.updateClass;
  end.appVersionBefore = s.applicationVersion;
  // A negative image index means no image was chosen, and the image fields keep their defaults.
  end.imageChosen = s.image >= 0;
  if (end.imageChosen) {
    const images::ImageHeader h = request.images.header(s.image);
    end.imageVersionHigh = h.versionHigh;
    end.imageVersionLow = h.versionLow;
    end.imagePrint = h.print;
    end.imageBootloader = h.bootloader;
    end.imageBootloaderVersion = h.bootloaderVersion;
    end.imageSha256 = imageDigest(images::sendingOrder(request.images, s.image));
  }
  end.resultCode = ending.outcome;
  end.resultText = ending.finalText;
  end.imageSent = s.imageSent;
  end.loggerState = loggerStateWord(s.loggerState);
  // A class of 0xFFFF is left out, so the field stays empty and lists as null.
  if (s.classAfterRestart != 0xFFFF) end.classAfterRestart = s.classAfterRestart;
  end.repeats = ending.repeats;
  end.durationMs = ending.duration.count();
  // Skipped takes precedence over read-info-only; everything else is an update.
  end.kind = ending.skipped                 ? ResultKind::Skipped
             : request.options.readInfoOnly ? ResultKind::ReadInfo
                                            : ResultKind::Update;
  return end;
}

}  // namespace

// One update's record as its queued writes see it: its row once the start is
// written, whether the end is, and why it never can be once that is known.
// Written on the queue's thread, asked on the recorder's.
class HistoryRecorder::Record {
 public:
  // The row of the update; throws RecordLost when it never will be written.
  std::int64_t row() const {
    std::lock_guard lock(mutex_);
    if (lost_) throw RecordLost(*lost_);
    // A row of 0 means the start's write has not succeeded, so any later write for this update
    // fails as lost.
    if (row_ == 0) throw RecordLost("the start of this update was not written");
    return row_;
  }
  void started(std::int64_t row) {
    std::lock_guard lock(mutex_);
    row_ = row;
  }
  void ended() {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  void lose(const std::string& why) {
    std::lock_guard lock(mutex_);
    // Only the first reason is kept; later ones would only repeat the loss.
    if (!lost_) lost_ = why;
  }
  bool isEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  std::optional<std::string> lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
  }

 private:
  mutable std::mutex mutex_;
  std::int64_t row_ = 0;  // SQLite's row ids start at 1
  bool ended_ = false;
  std::optional<std::string> lost_;
};

HistoryFile::HistoryFile(std::string path, std::chrono::milliseconds retryPause, std::chrono::milliseconds exitLimit)
    : path_(std::move(path)), retryPause_(retryPause), exitLimit_(exitLimit) {}

// Opens once. A failed open is cached too, with its message, so later calls return the same
// problem without trying again.
const HistoryFile::Opened& HistoryFile::open() {
  std::lock_guard lock(mutex_);
  if (opened_) return *opened_;
  Opened opened;
  try {
    opened.store = std::make_shared<SqliteHistory>(filePath());
    opened.writes = std::make_shared<WriteQueue>(opened.store, retryPause_, exitLimit_);
  } catch (const HistoryError& e) {
    opened = Opened{nullptr, nullptr, e.what()};
  }
  opened_ = std::move(opened);
  return *opened_;
}

std::vector<UpdateRow> HistoryFile::rows(std::optional<std::uint32_t> serialNumber) {
  {
    std::lock_guard lock(mutex_);
    // Before anything opened the file, rows are read via existingRows without creating or opening
    // the store; no file gives an empty list.
    if (!opened_) return existingRows(filePath(), serialNumber).value_or(std::vector<UpdateRow>{});
  }
  const Opened& opened = open();
  // Once the open was tried, a failed one throws its cached message instead of listing nothing.
  if (!opened.store) throw HistoryError(opened.problem);
  return opened.store->rows(serialNumber);
}

std::uint64_t HistoryFile::nextRecord() {
  std::lock_guard lock(mutex_);
  // Numbers each update's record from 1, so the queue can tell apart the writes of different
  // updates.
  return ++records_;
}

// An empty path stands for the default history location.
std::string HistoryFile::filePath() const { return path_.empty() ? defaultHistoryPath() : path_; }

std::shared_ptr<WriteQueue> HistoryFile::writes() const {
  std::lock_guard lock(mutex_);
  // Null until open() has run, and also after a failed open.
  return opened_ ? opened_->writes : nullptr;
}

HistoryRecorder::HistoryRecorder(std::shared_ptr<HistoryFile> file, std::string frontEnd, std::string operatorName)
    : file_(std::move(file)), frontEnd_(std::move(frontEnd)), operatorName_(std::move(operatorName)) {}

std::optional<std::string> HistoryRecorder::updateStarted(const engine::RunRequest& request) {
  // Each update starts with a fresh record; the previous one, if any, is dropped here.
  record_.reset();
  serialWritten_ = 0;
  const HistoryFile::Opened& opened = file_->open();
  writes_ = opened.writes;
  // With no queue, record_ stays null, so the later calls for this update do nothing.
  if (!writes_) return problem(opened.problem);
  record_ = std::make_shared<Record>();
  recordNumber_ = file_->nextRecord();
  UpdateStart start{
      text::utcNow(), hostName(),   static_cast<std::int64_t>(::getpid()), request.port, request.adapterSerial,
      frontEnd_,      operatorName_};
  // Runs on the queue's thread; the row id it gets is what the later writes of this record use.
  add([start = std::move(start)](Record& record, UpdateHistory& store, LockWait wait) {
    record.started(store.updateStarted(start, wait));
  });
  // A start that waits (the file held elsewhere) is said, if still so, when
  // the update ends; one that never can be written is said now.
  if (const auto lost = record_->lost()) return problem(*lost);
  return std::nullopt;
}

std::optional<std::string> HistoryRecorder::serialNumberRead(const engine::RunRequest&, std::uint32_t serialNumber) {
  // A serial of 0 is not written, and a serial equal to the last one written is skipped, so
  // reading 1234 twice queues only one write.
  if (!record_ || serialNumber == 0 || serialNumber == serialWritten_) return std::nullopt;
  serialWritten_ = serialNumber;
  add([serialNumber](Record& record, UpdateHistory& store, LockWait wait) {
    // row() throws RecordLost when the start was never written, which the wrapper in add() turns
    // into a lost record.
    store.serialNumberRead(record.row(), serialNumber, wait);
  });
  return std::nullopt;
}

std::optional<std::string> HistoryRecorder::updateEnded(const engine::RunRequest& request,
                                                        const session::UpdateEnding& ending) {
  if (!record_) return std::nullopt;  // its history could not be opened; said so then
  // Writes the summary's serial before the end, unless it is 0 or already written.
  serialNumberRead(request, ending.summary.serialNumber);
  add([end = endOf(request, ending)](Record& record, UpdateHistory& store, LockWait wait) {
    store.updateEnded(record.row(), end, wait);
    record.ended();
  });
  // Moved out so the recorder is free for the next update; the queued closures keep their own
  // shared reference to the record.
  const std::shared_ptr<Record> record = std::move(record_);
  record_.reset();
  // The end was tried once without waiting; when it (or a write before it)
  // failed, it is kept and tried again, and the user is told so.
  if (const auto lost = record->lost()) return lostProblem(*lost);
  // Checked in this order: a lost record first, then a written end, then a closed queue (nothing
  // more will be tried), then a failure that will be retried.
  if (record->isEnded()) return std::nullopt;
  const std::optional<std::string> failed = writes_->problem();
  if (writes_->closed()) return lostProblem(failed.value_or("the program is ending"));
  if (failed) return endProblem(*failed);
  return std::nullopt;
}

void HistoryRecorder::add(std::function<void(Record&, UpdateHistory&, LockWait)> write) {
  writes_->add(
      [record = record_, write = std::move(write)](UpdateHistory& store, LockWait wait) {
        try {
          // A RecordLost marks the record lost, then is thrown on so the queue sees the failure as
          // well.
          write(*record, store, wait);
        } catch (const RecordLost& e) {
          record->lose(e.what());
          throw;
        }
      },
      recordNumber_);
}

HistoryRecorders::HistoryRecorders(const std::string& path, std::string frontEnd, std::string operatorName,
                                   std::chrono::milliseconds retryPause, std::chrono::milliseconds exitLimit)
    : file_(std::make_shared<HistoryFile>(path, retryPause, exitLimit)),
      frontEnd_(std::move(frontEnd)),
      operatorName_(operatorName.empty() ? loginName() : std::move(operatorName)) {}

std::shared_ptr<session::UpdateRecorder> HistoryRecorders::make() const {
  return std::make_shared<HistoryRecorder>(file_, frontEnd_, operatorName_);
}

bool HistoryRecorders::waitUntilWritten(std::chrono::milliseconds limit) const {
  const auto writes = file_->writes();
  // With no queue (never opened, or the open failed) there is nothing to wait for, so it returns
  // true.
  return !writes || writes->waitUntilWritten(limit);
}

std::string HistoryRecorders::open() const { return file_->open().problem; }

std::size_t HistoryRecorders::close(std::chrono::milliseconds limit) const {
  const auto writes = file_->writes();
  // Returns what the queue's close returns, or 0 when there is no queue.
  return writes ? writes->close(limit) : 0;
}

std::optional<std::string> HistoryRecorders::writeProblem() const {
  const auto writes = file_->writes();
  return writes ? writes->problem() : std::nullopt;
}

}  // namespace zorvik::history
