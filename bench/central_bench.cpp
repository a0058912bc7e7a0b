// How fast the forwarder hands the local history to the site's server.
//
//   central_bench --server CONNINFO --rows N [--runs R]
//     N ended updates written into a scratch history file first, then one
//     forwarder started on it and asked to send them all (sync): rows per
//     second from its start until nothing waits, the connection and the
//     tables' check included. Each run uses a fresh file; the server keeps
//     the rows (distinct run ids), so point it at a scratch database.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_stats.h"
#include "forwarding/forwarder.h"
#include "history/history_support.h"
#include "history/sqlite_history.h"

namespace zorvik::bench {
namespace {

using Clock = std::chrono::steady_clock;

void writeRows(const std::string& path, int rows) {
  history::SqliteHistory file(path);
  for (int n = 0; n < rows; ++n) {
    history::UpdateStart start;
    start.startUtc = "2026-12-10T13:10:55.123Z";
    start.host = "bench";
    start.pid = ::getpid();
    start.port = "/dev/ttyUSB" + std::to_string(n % 8);
    start.frontEnd = "station";
    const std::int64_t id = file.updateStarted(start);
    file.serialNumberRead(id, 4000000000u + static_cast<std::uint32_t>(n));
    history::UpdateEnd end;
    end.resultText = "Update ZorvikB V6.26 succesfully completed.";
    end.imageSent = true;
    file.updateEnded(id, end);
  }
}

int run(const std::string& server, int rows, int runs) {
  std::vector<double> rates;
  for (int r = 0; r < runs; ++r) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("central_bench." + std::to_string(::getpid()) + ".sqlite");
    std::filesystem::remove(path);
    writeRows(path.string(), rows);
    const auto start = Clock::now();
    forwarding::ForwarderStatus status;
    {
      forwarding::Forwarder forwarder(path.string(), server);
      status = forwarder.sync(std::chrono::minutes(10));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove(path);
    std::filesystem::remove(path.string() + "-wal");
    std::filesystem::remove(path.string() + "-shm");
    if (status.waiting != 0 || status.sent != static_cast<std::size_t>(rows)) {
      std::fprintf(stderr, "central_bench: %zu sent, %zu waiting: %s\n", status.sent, status.waiting,
                   status.problem.c_str());
      return 1;
    }
    const double rate = static_cast<double>(rows) / seconds;
    rates.push_back(rate);
    std::printf("run %d: %d rows in %.3f s: %.0f rows/s\n", r + 1, rows, seconds, rate);
  }
  const Summary s = summarize(rates);
  std::printf("forwarding rate: median %.0f rows/s (%.0f-%.0f) over %d runs of %d rows\n", s.median, s.min, s.max, runs,
              rows);
  return 0;
}

}  // namespace
}  // namespace zorvik::bench

int main(int argc, char** argv) {
  std::string server;
  int rows = 1000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--server") server = argv[i + 1];
    else if (name == "--rows") rows = std::atoi(argv[i + 1]);
    else if (name == "--runs") runs = std::atoi(argv[i + 1]);
  }
  if (server.empty() || rows < 1 || runs < 1) {
    std::fprintf(stderr, "usage: central_bench --server CONNINFO --rows N [--runs R]\n");
    return 2;
  }
  return zorvik::bench::run(server, rows, runs);
}
