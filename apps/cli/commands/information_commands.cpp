/*
 * Prints the program's version with where it comes from, and lists this machine's serial ports
 * with the loggers' ports apart from the rest. Neither mode reads any other switch.
 */
#include "apps/cli/commands/information_commands.h"

#include <ostream>

#include "apps/cli/port_listing.h"
#include "ports/adapter_identity.h"
#include "ports/port_lister.h"
#include "session/version_origins.h"

namespace zorvik::cli {

int VersionCommand::run(const Arguments&, CliIo& io) const {
  // ZORVIK_VERSION stands next to a string literal, so it must itself expand to a string literal.
  io.out << "zorvik-updater-cli " ZORVIK_VERSION "\n" << session::versionOrigins(ZORVIK_VERSION) << '\n';
  return 0;
}

std::string_view VersionCommand::help() const {
  return R"(  --version              show the program's version, and where it and the
                         window's "Info v..." mark come from
)";
}

int ListPortsCommand::run(const Arguments&, CliIo& io) const {
  const std::vector<std::string> loggers = ports::listLoggerPorts();
  const std::vector<std::string> all = ports::listSerialPorts();
#ifdef _WIN32
  // Started from a console window, an empty list would look like a
  // command that did nothing.
  if (loggers.empty() && all.empty()) io.out << "no serial port found\n";
#endif
  // Each port is shown with the identity of its adapter, which the callback asks for port by port.
  writePortList(io.out, loggers, all, [](const std::string& port) { return ports::adapterIdentity(port); });
  return 0;
}

// The port list differs per platform.
std::string_view ListPortsCommand::help() const {
#ifdef _WIN32
  return "  --list-ports           list the loggers' USB serial ports (\\Device\\VCP)\n";
#else
  return "  --list-ports           list the serial ports of this machine, the loggers' adapters first\n";
#endif
}

}  // namespace zorvik::cli
