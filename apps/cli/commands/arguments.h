// The command line read as the user typed it: which switches were given and
// with what. Which mode they ask for, and which of them go together, is for
// the commands (command.h) to decide.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik::cli {

// Thrown for input the program refuses before doing anything; runCli prints
// its text after the program's name and exits with status 2.
struct UsageError {
  std::string text;
};

class Arguments {
 public:
  // Asked by the long name; a name the line cannot hold throws
  // std::logic_error (a slip in a command, not the user's).
  // A switch without a value ("--json"; "-y" reads as "--yes", "-h" as "--help").
  bool flag(std::string_view name) const;
  // The value of a switch that takes one; empty when it was not given.
  // "--station" is both: a flag (run a station) and a value (a station's name).
  const std::string& value(std::string_view name) const;
  // Every --port, in command-line order.
  const std::vector<std::string>& ports() const { return ports_; }
  // The window's key:value switches (cc:-, mf:+ ...).
  const std::vector<std::string>& windowSwitches() const { return windowSwitches_; }

 private:
  friend Arguments parseArguments(const std::vector<std::string>& arguments);

  std::set<std::string, std::less<>> flags_;
  std::map<std::string, std::string, std::less<>> values_;
  std::vector<std::string> ports_;
  std::vector<std::string> windowSwitches_;
};

// Refuses what no command could read: unknown switches, a value missing or
// given twice, a flag with a value, and values no command could use (an
// empty file name, a repeat count that is no number).
Arguments parseArguments(const std::vector<std::string>& arguments);

// `text` as a number from 0 to `max`; refuses anything else, naming `option`.
std::uint64_t parseNumber(const std::string& text, const std::string& option, std::uint64_t max);

// --max-repeats' value; -1 when it was not given.
int repeatCount(const Arguments& arguments);

}  // namespace zorvik::cli
