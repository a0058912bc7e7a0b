// Updating the loggers on the given ports, and reading their info (the
// same run that stops once the logger is identified and its image chosen).
#pragma once

#include "apps/cli/commands/command.h"

namespace zorvik::cli {

class UpdateCommand final : public Command {
 public:
  std::string_view name() const override { return "update"; }
  // The mode left when no other is asked for.
  bool chosenBy(const Arguments&) const override { return true; }
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
  // The switches every run on given ports shares (and a station some of).
  static std::string_view runSwitchesHelp();
  // The service-mode switches of a run and a station.
  static std::string_view serviceHelp();
};

class ReadInfoCommand final : public Command {
 public:
  std::string_view name() const override { return "read-info"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--read-info"); }
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

}  // namespace zorvik::cli
