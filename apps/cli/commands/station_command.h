// The station: every logger plugged in is updated, until Ctrl-C.
#pragma once

#include "apps/cli/commands/command.h"

namespace zorvik::cli {

class StationCommand final : public Command {
 public:
  std::string_view name() const override { return "station"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--station"); }
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

}  // namespace zorvik::cli
