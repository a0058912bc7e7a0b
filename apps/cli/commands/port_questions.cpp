/*
 * Answers what is on a serial port without writing to a logger. --identify asks the running
 * application for its class, version and serial number, and --doctor runs the diagnostics on one
 * port or on every logger port found. Each command's check and run share one read function, so
 * both refuse the same switches. run then prints either text for a person or a single JSON line
 * built from the same identity, and returns an exit status derived from the logger's error code.
 */
#include "apps/cli/commands/port_questions.h"

#include <ostream>

#include "apps/cli/commands/run_support.h"
#include "apps/cli/commands/shared_rules.h"
#include "apps/cli/update_runner.h"
#include "diagnostics/doctor.h"
#include "engine/logger_identity.h"
#include "engine/update_error.h"
#include "images/identity_tables.h"
#include "images/version_text.h"
#include "text/json_text.h"
#include "text/utc_time.h"

namespace zorvik::cli {
namespace {

// Why --identify found nobody. Error 30 has no text of its own among the
// run's texts ("Fatal Exception" would read as a crash of this program).
std::string identifyErrorText(const std::string& port, const engine::LoggerIdentity& id) {
  // A missing answer gets its own sentence naming the port; every other code goes to the shared
  // error text.
  if (id.error == engine::errorValue(engine::ErrorCode::NoAnswer)) return "No answer from the logger on " + port + ".";
  return engine::errorText(id.error, port);
}

// What --identify found, for a person.
int printIdentity(const std::string& port, const engine::LoggerIdentity& id, const session::Explanation& why,
                  std::ostream& out) {
  // Any non-zero error ends here. The reason and fix follow only when the system gave an
  // explanation, and the status comes from the error code.
  if (id.error != 0) {
    out << identifyErrorText(port, id) << '\n';
    if (!why.empty()) out << why.reason << ": " << why.fix << '\n';
    return exitStatusFor(id.error);
  }
  // In the bootloader the version word is the bootloader's, so it is shown with the plain version
  // text.
  if (id.inBootloader) {
    out << "The logger on " << port << " is in its bootloader (" << images::className(id.deviceClass, 0xFFFF)
        << ", version " << images::plainVersionWordText(id.version) << ").\n"
        << "An earlier update or --read-info left it there; it measures nothing until an update finishes. "
           "Run an update to finish it.\n";
    // Finding the logger in its bootloader still counts as a successful identify, so the status is
    // 0.
    return 0;
  }
  out << "Class " << id.deviceClass << " [" << images::className(id.deviceClass, 0xFFFF) << "]\n"
      << "Application version " << images::versionWordText(id.version) << "\n"
      << "Serial number " << id.serialNumber << "\n"
      << "The image an update would choose depends on the logger's platform, print and bootloader version, which "
         "only its bootloader tells: unknown here (--read-info finds it, and leaves the logger in its "
         "bootloader).\n";
  return 0;
}

std::string jsonText(const std::string& value) { return "\"" + text::jsonEscape(value) + "\""; }

// The same as one JSON object (docs/json-events.md, "Identify").
int printIdentityJson(const std::string& port, const engine::LoggerIdentity& id, const session::Explanation& why,
                      std::ostream& out) {
  // The fields depend on whether the logger answered and in which state. A bootloader answer gives
  // state "bootloader", a class and a bootloaderVersion, with version and serial null. No answer
  // gives state "none", sets class, className, version, bootloaderVersion and serial to null, and
  // fills text.
  const int status = id.error != 0 ? exitStatusFor(id.error) : 0;
  const bool answered = id.error == 0;
  const char* state = !answered ? "none" : id.inBootloader ? "bootloader" : "application";
  std::string line = "{\"type\":\"identify\",\"port\":" + jsonText(port) + ",\"state\":\"" + state + "\"";
  // Writes the number, or null when it is not known in this state, so every key appears in every
  // line.
  const auto number = [&](const char* name, bool known, std::uint32_t value) {
    line += std::string(",\"") + name + "\":" + (known ? std::to_string(value) : "null");
  };
  number("class", answered, id.deviceClass);
  line += ",\"className\":" + (answered ? jsonText(images::className(id.deviceClass, 0xFFFF)) : "null");
  const bool application = answered && !id.inBootloader;
  line += ",\"version\":" + (application ? jsonText(images::versionWordText(id.version)) : "null");
  line += ",\"bootloaderVersion\":" +
          (answered && id.inBootloader ? jsonText(images::plainVersionWordText(id.version)) : "null");
  number("serial", application, id.serialNumber);
  line += ",\"code\":" + std::to_string(id.error);
  line += ",\"text\":" + (answered ? "null" : jsonText(identifyErrorText(port, id)));
  line += ",\"reason\":" + (why.empty() ? "null" : jsonText(why.reason));
  line += ",\"fix\":" + (why.empty() ? "null" : jsonText(why.fix));
  line += ",\"status\":" + std::to_string(status);
  line += ",\"schema\":" + std::to_string(text::kJsonSchema) + ",\"utc\":" + jsonText(text::utcNow()) + "}";
  out << line << '\n';
  return status;
}

// What a port question asks: of one port, or of every logger port found.
struct PortQuestion {
  std::string port;  // empty: every one
  bool json = false;
};

PortQuestion readPortQuestion(const Arguments& a) {
  refuseUnbuiltServer(a);
  refuseTimeout(a);
  // Only the first --port is kept; each command's own reader refuses more ports than it allows.
  return {a.ports().empty() ? std::string() : a.ports().front(), a.flag("--json")};
}

PortQuestion readIdentify(const Arguments& a) {
  PortQuestion q = readPortQuestion(a);
  // Exactly one port is required, since --identify has no form that asks every port.
  if (a.ports().size() != 1) throw UsageError{"--identify takes one --port"};
  if (a.flag("--read-info")) {
    throw UsageError{
        "--identify and --read-info do not go together: --identify never leaves the application, "
        "--read-info needs the bootloader"};
  }
  return q;
}

PortQuestion readDoctor(const Arguments& a) {
  PortQuestion q = readPortQuestion(a);
  // Giving no port is allowed; it leaves q.port empty, and the doctor then checks every logger
  // port found.
  if (a.ports().size() > 1) throw UsageError{"--doctor takes at most one --port"};
  return q;
}

}  // namespace

void IdentifyCommand::check(const Arguments& a) const { readIdentify(a); }

// Asks only what the application tells without leaving it.
int IdentifyCommand::run(const Arguments& a, CliIo& io) const {
  const PortQuestion q = readIdentify(a);
  const engine::LoggerIdentity id = engine::identifyLogger(q.port, *io.sleeper, io.interrupt);
  // The system is asked for an explanation only when the logger gave an error; otherwise the empty
  // Explanation makes both printers leave out the reason and fix.
  const session::Explanation why =
      id.error != 0 ? diagnostics::explainOnThisSystem(q.port, id.failure) : session::Explanation{};
  return q.json ? printIdentityJson(q.port, id, why, io.out) : printIdentity(q.port, id, why, io.out);
}

std::string_view IdentifyCommand::help() const {
  return R"(  --identify             who is on the port, safely: class, version and serial
                         number of the running application; never switches the
                         logger into its bootloader
)";
}

void DoctorCommand::check(const Arguments& a) const { readDoctor(a); }

int DoctorCommand::run(const Arguments& a, CliIo& io) const {
  const PortQuestion q = readDoctor(a);
  return diagnostics::runDoctor(q.port, q.json, io.out);
}

std::string_view DoctorCommand::help() const {
  return R"(  --doctor               check a port (or every logger port found): device,
                         driver, permission, other programs holding it, the
                         adapter's latency timer, and whether a logger answers;
                         one line per check with the fix (with --port: that one)
)";
}

}  // namespace zorvik::cli
