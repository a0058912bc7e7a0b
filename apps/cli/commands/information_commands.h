// The modes that tell about this program and this machine: --version and
// --list-ports. They take any other switch without complaint, as --help does.
#pragma once

#include "apps/cli/commands/command.h"

namespace zorvik::cli {

class VersionCommand final : public Command {
 public:
  std::string_view name() const override { return "version"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--version"); }
  void check(const Arguments&) const override {}
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

class ListPortsCommand final : public Command {
 public:
  std::string_view name() const override { return "list-ports"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--list-ports"); }
  void check(const Arguments&) const override {}
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

}  // namespace zorvik::cli
