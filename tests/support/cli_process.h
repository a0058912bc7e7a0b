// The command-line program itself in a process of its own, for what only a
// real process shows: signals, a killed program, its streams closed or full.
// The tests that use it are built with the program's path (ZORVIK_CLI_PATH).
#pragma once

#ifdef ZORVIK_CLI_PATH

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace zorvik::testing {

// The program's command line (and, where given, its whole environment),
// made before a fork: between fork and exec, the child of a test with
// threads (its simulated loggers) must not allocate, since another thread
// may have held the allocator's lock when the process was copied, and the
// child would wait for it for ever, holding its terminal open.
class CliCommand {
 public:
  explicit CliCommand(const std::vector<std::string>& arguments, std::vector<std::string> environment = {},
                      bool ownEnvironment = false)
      : arguments_(arguments), environment_(std::move(environment)), ownEnvironment_(ownEnvironment) {
    argv_.push_back(const_cast<char*>(ZORVIK_CLI_PATH));
    for (std::string& a : arguments_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : environment_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }

  // This test's environment with `name` set to `value` and `unset` left out.
  static std::vector<std::string> environmentWith(const std::string& name, const std::string& value,
                                                  const std::string& unset) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string key = entry.substr(0, entry.find('='));
      if (key != name && key != unset) environment.push_back(entry);
    }
    environment.push_back(name + "=" + value);
    return environment;
  }

  // Never returns: the program, or exit 127. Allocates nothing.
  [[noreturn]] void exec() const noexcept {
    if (ownEnvironment_) {
      ::execve(ZORVIK_CLI_PATH, argv_.data(), envp_.data());
    } else {
      ::execv(ZORVIK_CLI_PATH, argv_.data());
    }
    ::_exit(127);
  }

 private:
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;
  bool ownEnvironment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Where one of the program's standard streams goes.
enum class Stream {
  Inherited,  // this test's own
  Piped,      // a pipe the test reads (CliProcess::out or err)
  Discarded,  // /dev/null
  Full,       // /dev/full: every write fails with ENOSPC
  Closed,     // no descriptor at all
  File,       // CliStreams::outFile, created or emptied
};

struct CliStreams {
  Stream in = Stream::Inherited;
  Stream out = Stream::Piped;
  Stream err = Stream::Inherited;
  std::string outFile{};
  bool ownGroup = false;  // a process group of its own, as a shell's job
};

struct CliProcess {
  pid_t pid = -1;
  int out = -1;  // when piped
  int err = -1;
};

namespace detail {

inline void placeStream(int target, Stream stream, int pipeEnd, const std::string& file) {
  int fd = -1;
  switch (stream) {
    case Stream::Inherited:
      return;
    case Stream::Closed:
      ::close(target);
      return;
    case Stream::Piped:
      fd = pipeEnd;
      break;
    case Stream::Discarded:
      fd = ::open("/dev/null", O_RDWR);
      break;
    case Stream::Full:
      fd = ::open("/dev/full", O_WRONLY);
      break;
    case Stream::File:
      fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
  }
  if (fd < 0) ::_exit(126);
  ::dup2(fd, target);
  if (stream != Stream::Piped && fd != target) ::close(fd);  // the pipe's ends are closed together
}

}  // namespace detail

// Started, not waited for: end it with howEnded or exitStatus.
inline CliProcess startCli(const std::vector<std::string>& arguments, const CliStreams& streams = {}) {
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  const bool piped =
      (streams.out != Stream::Piped || ::pipe(outPipe) == 0) && (streams.err != Stream::Piped || ::pipe(errPipe) == 0);
  const CliCommand command(arguments);
  const pid_t child = piped ? ::fork() : -1;
  if (child == 0) {
    if (streams.ownGroup) ::setpgid(0, 0);
    detail::placeStream(STDIN_FILENO, streams.in, -1, {});
    detail::placeStream(STDOUT_FILENO, streams.out, outPipe[1], streams.outFile);
    detail::placeStream(STDERR_FILENO, streams.err, errPipe[1], {});
    for (const int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      if (fd > STDERR_FILENO) ::close(fd);
    }
    command.exec();
  }
  // Set from both sides, so that a signal to the group right after the start
  // cannot miss the child.
  if (streams.ownGroup && child > 0) ::setpgid(child, child);
  for (const int fd : {outPipe[1], errPipe[1]}) {
    if (fd >= 0) ::close(fd);
  }
  if (child < 0) {
    for (const int fd : {outPipe[0], errPipe[0]}) {
      if (fd >= 0) ::close(fd);
    }
    return {};
  }
  return {child, outPipe[0], errPipe[0]};
}

// Everything left on `fd` until the writer closes it; `fd` is closed after.
inline std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  ::close(fd);
  return text;
}

// "exit N" or "signal N", as a shell would tell them apart.
inline std::string howEnded(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return "not waited for";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "unknown";
}

// The exit status; -1 when the program did not exit (a signal ended it).
inline int exitStatus(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zorvik::testing

#endif
