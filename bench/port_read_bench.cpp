// How closely the serial port keeps its read timeouts, and how long the
// simulator's wire timing takes for one line, on a pseudo-terminal. The tests
// check the order of events (never early, never hung); these upper bounds
// depend on the machine's load and are timed here instead.
//
//   port_read_bench [--runs N]
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_stats.h"
#include "link/serial_port.h"
#include "sim/simulated_logger.h"

namespace zorvik::bench {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A pseudo-terminal whose slave the port opens; the master plays the logger.
class Line {
 public:
  Line() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      if (const char* name = ::ptsname(master_)) slave_ = name;
    }
  }
  ~Line() {
    if (master_ >= 0) ::close(master_);
  }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;
  bool usable() const { return !slave_.empty(); }
  const std::string& slave() const { return slave_; }
  void send(const Bytes& bytes) const { [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size()); }

 private:
  int master_ = -1;
  std::string slave_;
};

// Milliseconds one read of `count` bytes took, with `arriving` sent first.
double timedRead(std::size_t count, const Bytes& arriving) {
  Line line;
  if (!line.usable()) return -1;
  link::PortHandle port = link::openSerialPort(line.slave(), 9600);
  if (!port) return -1;
  if (!arriving.empty()) line.send(arriving);
  Bytes buffer(count);
  std::size_t received = 0;
  const auto start = Clock::now();
  port->read(buffer.data(), count, received);
  return msSince(start);
}

// Milliseconds from a data line written at the host end of the simulator
// to its whole 139-character answer, with wire timing at `scale`.
double wireAnswer(double scale) {
  sim::LoggerConfig config;
  config.startInBootloader = true;
  config.wireTiming = true;
  config.clockScale = scale;
  sim::SimulatedLogger logger(config);
  if (!logger.start()) return -1;
  const int fd = ::open(logger.devicePath().c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios raw{};
  ::tcgetattr(fd, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(fd, TCSANOW, &raw);
  const char request[] = ":01006005306A";
  const auto start = Clock::now();
  [[maybe_unused]] auto n = ::write(fd, request, std::strlen(request));
  std::size_t got = 0;
  while (got < 139 && msSince(start) < 5000) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t r = ::read(fd, buffer, sizeof buffer);
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  const double ms = msSince(start);
  ::close(fd);
  return got >= 139 ? ms : -1;
}

template <class F>
Summary repeat(int runs, F&& measure) {
  std::vector<double> values;
  for (int i = 0; i < runs; ++i) {
    const double v = measure();
    if (v >= 0) values.push_back(v);
  }
  return summarize(values);
}

Target below(double limit) { return {Goal::Below, limit, "< " + format(limit, 0) + " ms"}; }

}  // namespace
}  // namespace zorvik::bench

int main(int argc, char** argv) {
  using namespace zorvik::bench;
  int runs = 9;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
  }
  const auto timeout = [](std::size_t count) {
    return static_cast<double>(zorvik::link::kReadTimeoutConstantMs) +
           zorvik::link::kReadTimeoutPerByteMs * static_cast<double>(count);
  };
  std::printf("| Figure | Median | Spread | Runs | Target | Result |\n|---|---|---|---|---|---|\n");
  // Nothing arriving: the timeout, and not much more.
  for (const std::size_t count : {std::size_t{8}, std::size_t{139}}) {
    printRow("read timeout, " + std::to_string(count) + " bytes asked, none arriving",
             repeat(runs, [&] { return timedRead(count, {}); }), "ms", 1, below(timeout(count) + 100));
  }
  // Everything already there: no wait at all.
  const Bytes reply = {0x01, 0x00, 0x66, 0x01, 0x05, 0x02, 0x00, 0x5C};
  printRow("read of 8 bytes already arrived", repeat(runs, [&] { return timedRead(8, reply); }), "ms", 1, below(100));
  // A part only: back at the timeout with what came.
  printRow("read of 8 bytes, 5 arriving",
           repeat(runs, [&] { return timedRead(8, Bytes(reply.begin(), reply.begin() + 5)); }), "ms", 1,
           below(timeout(8) + 100));
  // 152 character times: about 158 ms at 9600 baud, a tenth at scale 10.
  printRow("simulator wire timing, one data line, clock x1", repeat(runs, [] { return wireAnswer(1.0); }), "ms", 1,
           below(400));
  printRow("simulator wire timing, one data line, clock x10", repeat(runs, [] { return wireAnswer(10.0); }), "ms", 1,
           below(60));
  return 0;
}
