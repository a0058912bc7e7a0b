// The update history: listing it here, and the site's central history
// (sending to it, carrying rows to it in a file, asking it).
#pragma once

#include "apps/cli/commands/command.h"

namespace zorvik::cli {

// --history-export and --history-import: a file carries the history of a PC
// without a server to one that has it.
class CarryHistoryCommand final : public Command {
 public:
  std::string_view name() const override { return "history-carry"; }
  bool chosenBy(const Arguments& arguments) const override;
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

class HistorySyncCommand final : public Command {
 public:
  std::string_view name() const override { return "history-sync"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--history-sync"); }
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

// --history, --fleet and --recall asked of the site's server.
class SiteHistoryCommand final : public Command {
 public:
  std::string_view name() const override { return "site-history"; }
  bool chosenBy(const Arguments& arguments) const override;
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

// --history of this PC's history file.
class HistoryCommand final : public Command {
 public:
  std::string_view name() const override { return "history"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--history"); }
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

}  // namespace zorvik::cli
