// The modes that ask a port what is there without writing to a logger:
// --identify and --doctor.
#pragma once

#include "apps/cli/commands/command.h"

namespace zorvik::cli {

class IdentifyCommand final : public Command {
 public:
  std::string_view name() const override { return "identify"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--identify"); }
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

class DoctorCommand final : public Command {
 public:
  std::string_view name() const override { return "doctor"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--doctor"); }
  void check(const Arguments& arguments) const override;
  int run(const Arguments& arguments, CliIo& io) const override;
  std::string_view help() const override;
};

}  // namespace zorvik::cli
