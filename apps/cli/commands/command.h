// One mode of the command line (an update, a station, the history, ...):
// which arguments ask for it, which switches it refuses, its help text and
// what it does. The dispatcher (dispatcher.h) asks the commands in a fixed
// order and runs the first that the arguments ask for.
#pragma once

#include <string_view>

#include "apps/cli/cli.h"
#include "apps/cli/commands/arguments.h"

namespace zorvik::cli {

inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailure = 1;

class Command {
 public:
  virtual ~Command() = default;
  // The mode's name, as the user would call it ("update", "station", ...).
  virtual std::string_view name() const = 0;
  // Whether the arguments ask for this mode; a command earlier in the
  // dispatcher's order takes precedence.
  virtual bool chosenBy(const Arguments& arguments) const = 0;
  // Throws UsageError for a switch the mode refuses or a value it cannot
  // use. Reads settings where a rule depends on them; changes nothing.
  virtual void check(const Arguments& arguments) const = 0;
  // Checks, then does the work; the exit status.
  virtual int run(const Arguments& arguments, CliIo& io) const = 0;
  // Its lines in --help, within the section the dispatcher puts it in.
  virtual std::string_view help() const { return {}; }
};

}  // namespace zorvik::cli
