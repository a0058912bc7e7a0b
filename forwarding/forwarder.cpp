#include "forwarding/forwarder.h"

#include "history/history_support.h"
#include "text/utf8_path.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace zorvik::forwarding {
namespace {

constexpr std::size_t kBatch = 50;

std::string kindText(history::ResultKind kind) {
  switch (kind) {
    case history::ResultKind::ReadInfo:
      return "read info";
    case history::ResultKind::Skipped:
      return "skipped";
    case history::ResultKind::Update:
      break;
  }
  return "update";
}

// Causes that no waiting mends: a person has to change the setting, the
// role or the server. Only a server out of reach may come back by itself.
bool needsAPerson(central::Cause cause) { return cause != central::Cause::CannotConnect; }

}  // namespace

central::RunRecord runRecord(const history::OutboxRow& outbox) {
  const history::UpdateRow& row = outbox.row;
  central::RunRecord run;
  run.runId = outbox.runId;
  run.revision = outbox.revision;
  run.startUtc = row.start.startUtc;
  run.host = row.start.host;
  run.pid = row.start.pid;
  run.port = row.start.port;
  run.adapterSerial = row.start.adapterSerial;
  run.frontEnd = row.start.frontEnd;
  run.operatorName = row.start.operatorName;
  run.serialNumber = row.serialNumber;
  if (!row.end) return run;
  const history::UpdateEnd& end = *row.end;
  run.ended = true;
  run.deviceClass = end.deviceClass;
  run.appVersionBefore = end.appVersionBefore;
  run.imageChosen = end.imageChosen;
  run.imageVersionHigh = end.imageVersionHigh;
  run.imageVersionLow = end.imageVersionLow;
  run.imagePrint = end.imagePrint;
  run.imageBootloader = end.imageBootloader;
  run.imageBootloaderVersion = end.imageBootloaderVersion;
  run.imageSha256 = end.imageSha256;
  run.resultCode = end.resultCode;
  run.resultText = end.resultText;
  run.imageSent = end.imageSent;
  run.repeats = end.repeats;
  run.durationMs = end.durationMs;
  run.resultKind = kindText(end.kind);
  run.loggerState = end.loggerState;
  if (end.classAfterRestart) run.classAfterRestart = *end.classAfterRestart;
  return run;
}

std::string statusLine(const ForwarderStatus& status) {
  if (status.waiting == 0) return {};
  std::string line = "central history: " + std::to_string(status.waiting) + " waiting";
  if (!status.problem.empty()) line += " (" + central::causeText(status.cause) + ")";
  return line;
}

// What the thread and its owner share. The thread holds it too, so that a
// thread left waiting on a hanging server still has it after the owner went.
struct Forwarder::Shared {
  std::string historyPath;
  std::string server;
  Pauses pauses;
  mutable std::mutex mutex;
  std::condition_variable changed;
  ForwarderStatus status;
  bool stopping = false;
  bool wake = false;          // try now instead of after the pause
  bool inServerCall = false;  // the thread may be held by the server
  bool finished = false;
  std::uint64_t begun = 0;  // attempts begun
  std::uint64_t ended = 0;  // attempts ended, failed or not
  std::thread thread;

  // Waits `pause`, or less when woken or stopped; false once stopping.
  bool rest(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, pause, [&] { return stopping || wake; });
    wake = false;
    return !stopping;
  }

  void attemptEnded(std::optional<std::size_t> waiting, std::string problem, central::Cause cause, bool caughtUp) {
    std::lock_guard lock(mutex);
    if (waiting) status.waiting = *waiting;
    status.problem = std::move(problem);
    status.cause = cause;
    status.caughtUp = caughtUp;
    ++ended;
    changed.notify_all();
  }

  void rowSent(std::size_t waiting) {
    std::lock_guard lock(mutex);
    ++status.sent;
    status.waiting = waiting;
    changed.notify_all();
  }

  // False once stopping; otherwise counts the attempt that begins.
  bool begin() {
    std::lock_guard lock(mutex);
    if (stopping) return false;
    ++begun;
    return true;
  }

  // Marks the thread as held by the server from here on; false, and not
  // marked, once stopping: the owner, which looked at the mark under the same
  // lock, then waits for this thread and it must not start a call that hangs.
  bool enterServerCall() {
    std::lock_guard lock(mutex);
    if (stopping) return false;
    inServerCall = true;
    return true;
  }

  void leaveServerCall() {
    std::lock_guard lock(mutex);
    inServerCall = false;
  }

  // One attempt: every row waiting, in batches, oldest first. A row is
  // marked sent only after the server has it: a forwarder killed in between
  // sends it again, and the server keeps it once.
  void sendWaiting(history::SqliteHistory& local, central::CentralHistory& target) {
    for (;;) {
      const std::vector<history::OutboxRow> rows = local.unsentRows(kBatch);
      if (rows.empty()) return;
      for (const history::OutboxRow& row : rows) {
        if (!enterServerCall()) return;
        target.upsert(runRecord(row));
        leaveServerCall();
        local.markSent(row.runId, row.revision);
        rowSent(local.unsentCount());
      }
    }
  }

  void work() {
    std::unique_ptr<history::SqliteHistory> local;
    std::unique_ptr<central::CentralHistory> central;
    std::chrono::milliseconds pause = pauses.first;
    while (begin()) {
      try {
        if (!local) {
          // A program that only started makes no history file: until an
          // update makes it, nothing waits.
          std::error_code missing;
          if (!std::filesystem::exists(text::pathFromUtf8(historyPath), missing)) {
            attemptEnded(0, {}, central::Cause::CannotConnect, true);
            if (!rest(pauses.idle)) break;
            continue;
          }
          local = std::make_unique<history::SqliteHistory>(historyPath);
        }
        if (local->unsentCount() > 0 || !central) {
          if (!central) {
            if (!enterServerCall()) break;
            auto connected = std::make_unique<central::CentralHistory>(server);
            connected->prepareSchema();
            central = std::move(connected);
            leaveServerCall();
          }
          sendWaiting(*local, *central);
        }
        attemptEnded(local->unsentCount(), {}, central::Cause::CannotConnect, true);
        pause = pauses.first;
        if (!rest(pauses.idle)) break;
      } catch (const central::CentralError& e) {
        leaveServerCall();
        central.reset();  // a lost link is made anew; a refused one is asked again
        std::optional<std::size_t> waiting;
        try {
          if (local) waiting = local->unsentCount();
        } catch (const history::HistoryError&) {
        }
        attemptEnded(waiting, e.what(), e.cause(), false);
        if (!rest(pause)) break;
        pause = std::min(pause * 2, pauses.longest);
      } catch (const std::exception& e) {
        // The file (a HistoryError), or what the system refused it: opened
        // anew on the next attempt.
        leaveServerCall();
        local.reset();
        central.reset();
        attemptEnded(std::nullopt, e.what(), central::Cause::ServerError, false);
        if (!rest(pause)) break;
        pause = std::min(pause * 2, pauses.longest);
      }
    }
    std::lock_guard lock(mutex);
    finished = true;
    changed.notify_all();
  }
};

Forwarder::Forwarder(std::string historyPath, std::string server, Pauses pauses) : shared_(std::make_shared<Shared>()) {
  shared_->historyPath = std::move(historyPath);
  shared_->server = std::move(server);
  shared_->pauses = pauses;
  // The thread keeps its own share: see ~Forwarder.
  shared_->thread = std::thread([shared = shared_] { shared->work(); });
}

Forwarder::~Forwarder() {
  bool held = false;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    held = shared_->inServerCall;
    shared_->changed.notify_all();
  }
  // A thread waiting on a server that hangs (stopped, or behind a link that
  // lost its packets) would hold the program's exit for as long: it is let
  // go instead, and its rows stay in the file for the next start.
  if (held) {
    shared_->thread.detach();
  } else {
    shared_->thread.join();
  }
}

ForwarderStatus Forwarder::status() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->status;
}

ForwarderStatus Forwarder::sync(std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  // The attempt under way may have looked before the rows last written: only
  // the next one to begin, and those after it, count.
  const std::uint64_t fresh = shared_->begun + 1;
  shared_->wake = true;
  shared_->changed.notify_all();
  shared_->changed.wait_for(lock, limit, [&] {
    const ForwarderStatus& now = shared_->status;
    if (shared_->finished) return true;
    if (shared_->ended < fresh) return false;
    if (now.problem.empty()) return now.waiting == 0;
    return needsAPerson(now.cause);
  });
  return shared_->status;
}
ForwarderStatus Forwarder::waitUntil(const std::function<bool(const ForwarderStatus&)>& reached,
                                     std::chrono::milliseconds limit) {
  std::unique_lock lock(shared_->mutex);
  shared_->changed.wait_for(lock, limit, [&] { return shared_->finished || reached(shared_->status); });
  return shared_->status;
}

}  // namespace zorvik::forwarding
