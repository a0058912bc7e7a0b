/*
 * Runs the command line: parseArguments turns the arguments into switches, and chosenCommand asks
 * each command in a fixed order whether the line is its own, falling back to the update. runCli
 * runs that command and turns a UsageError into kExitUsage; chooseCommand only checks the line and
 * names the command. The help page is assembled from every command's help lines under section
 * headings, and --list-images and --show-header print the overview's columns as padded text.
 */
#include "apps/cli/cli.h"

#include <algorithm>
#include <array>
#include <iomanip>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "apps/cli/commands/command.h"
#include "apps/cli/commands/history_commands.h"
#include "apps/cli/commands/information_commands.h"
#include "apps/cli/commands/port_questions.h"
#include "apps/cli/commands/station_command.h"
#include "apps/cli/commands/update_command.h"
#include "engine/event_texts.h"
#include "engine/image_row.h"
#include "images/catalogue.h"
#include "images/image_file.h"
#include "session/image_file_failure.h"
#include "ui_model/overview_rows.h"
#include "ui_model/window_design.h"

namespace zorvik::cli {
namespace {

// The window's overview as text: its column headers over its rows, each
// column as wide as its widest cell and two blanks.
void printImageTable(std::ostream& out, const std::vector<engine::ImageRow>& rows) {
  // Row 0 of `all` is the header row, so column widths cover the headings; each image row becomes
  // its cells through ui_model::cells, one per header.
  constexpr auto& headers = ui_model::overview::kColumns;
  std::vector<std::array<std::string, headers.size()>> all{{}};
  std::copy(headers.begin(), headers.end(), all.front().begin());
  for (const engine::ImageRow& row : rows) all.push_back(ui_model::cells(row));
  std::array<std::size_t, headers.size()> w{};
  for (const auto& cells : all) {
    for (std::size_t c = 0; c < w.size(); ++c) w[c] = std::max(w[c], cells[c].size());
  }
  for (const auto& cells : all) {
    for (std::size_t c = 0; c < w.size(); ++c) {
      // Every column but the last is padded on the right to its width plus two; setw(0) on the
      // last adds no padding, so a width-5 column holding "V1.2" prints it with three blanks
      // after.
      out << std::left << std::setw(static_cast<int>(c + 1 == w.size() ? 0 : w[c] + 2)) << cells[c];
    }
    out << '\n';
  }
}

// Always 0: this listing has no failure path.
int listImages(std::ostream& out) {
  printImageTable(out, ui_model::overviewRows());
  return 0;
}

int showHeader(const std::string& file, CliIo& io) {
  images::ImageHeader header;
  images::CheckedImageFile failed;
  // readImageFileHeader fills `header`, and the header check's detail goes into failed.header;
  // imageFileProblem words the failure from both fields of `failed`.
  failed.load = readImageFileHeader(file, header, &failed.header);
  if (failed.load != images::ImageLoadResult::Loaded) {
    io.err << "zorvik-updater-cli: cannot read the header of \"" << file << "\": " << session::imageFileProblem(failed)
           << '\n';
    return kExitFailure;
  }
  // One row built from the header alone, under the same columns as --list-images.
  printImageTable(io.out, {engine::imageRow(header)});
  return 0;
}

class ListImagesCommand final : public Command {
 public:
  std::string_view name() const override { return "list-images"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--list-images"); }
  // Accepts every line: check throws nothing for this mode.
  void check(const Arguments&) const override {}
  int run(const Arguments&, CliIo& io) const override { return listImages(io.out); }
  std::string_view help() const override {
    return "  --list-images          list the built-in firmware images, newest first\n";
  }
};

class ShowHeaderCommand final : public Command {
 public:
  std::string_view name() const override { return "show-header"; }
  // Chosen only when the switch carries a non-empty file name.
  bool chosenBy(const Arguments& arguments) const override { return !arguments.value("--show-header").empty(); }
  void check(const Arguments&) const override {}
  int run(const Arguments& arguments, CliIo& io) const override {
    return showHeader(arguments.value("--show-header"), io);
  }
  std::string_view help() const override {
    return "  --show-header FILE     show the header of a firmware image file\n";
  }
};

// Prints the page the dispatcher composes from every command's lines.
class HelpCommand final : public Command {
 public:
  std::string_view name() const override { return "help"; }
  bool chosenBy(const Arguments& arguments) const override { return arguments.flag("--help"); }
  void check(const Arguments&) const override {}
  int run(const Arguments&, CliIo& io) const override;
  std::string_view help() const override { return "  -h, --help             show this text\n"; }
};

// Every mode; the order decides which one a line that names several asks
// for. The ones that only tell come first and take any other switch.
struct Commands {
  HelpCommand help;
  VersionCommand version;
  ListImagesCommand listImages;
  ListPortsCommand listPorts;
  ShowHeaderCommand showHeader;
  CarryHistoryCommand carryHistory;
  HistorySyncCommand historySync;
  SiteHistoryCommand siteHistory;
  HistoryCommand history;
  IdentifyCommand identify;
  DoctorCommand doctor;
  StationCommand station;
  ReadInfoCommand readInfo;
  UpdateCommand update;

  // The order here, not the field order, decides the choice; a command left out of this list is
  // never chosen, except update, which is the fallback.
  std::vector<const Command*> inOrder() const {
    return {&help,        &version, &listImages, &listPorts, &showHeader, &carryHistory, &historySync,
            &siteHistory, &history, &identify,   &doctor,    &station,    &readInfo,     &update};
  }
};

const Commands& commands() {
  // Built once on first use and shared by choosing and by the help page.
  static const Commands all;
  return all;
}

const Command& chosenCommand(const Arguments& arguments) {
  for (const Command* command : commands().inOrder()) {
    if (command->chosenBy(arguments)) return *command;
  }
  // A line that no command claims runs an update.
  return commands().update;
}

constexpr const char* kIntro = R"(Usage: zorvik-updater-cli [options]

Updates the firmware of a Zorvik data logger over its USB serial port. The
program identifies the logger, picks the one built-in firmware image that fits
it, sends it line by line (every line must come back unchanged), restarts the
logger and checks it. Runs that fail for lack of answers or because an echo
differed are repeated by themselves.
)";

constexpr const char* kClosing = R"(
Ctrl-C (or SIGTERM, SIGHUP) cancels the run and releases the port; signals
that follow change nothing, except a Ctrl-C typed a second or more after the
first, which quits at once.

Exit status: 0 success; 10-70 the error code of the failed run (30 when no
answer came and the repeats ran out, 48 when a repeat found another logger on
the port); 1 any other failure; 2 a usage error. A failed or cancelled update
that leaves the logger in its bootloader says so under its last line.
With several ports: 0 when every logger was updated, otherwise the status of
the first port (in command-line order) that failed.
)";

struct HelpSection {
  const char* heading;
  std::vector<std::string_view> lines;
};

// Each heading follows a blank line; the help lines are joined as given, so each carries its own
// indentation and final newline.
std::string helpPage() {
  const Commands& c = commands();
  const HelpSection sections[] = {
      {"Update:",
       {c.update.help(), c.readInfo.help(), c.doctor.help(), c.identify.help(), UpdateCommand::runSwitchesHelp()}},
      {"Station:", {c.station.help()}},
      {"Update history (every update is recorded):", {c.history.help()}},
      {"Central history (one history for a whole site on a PostgreSQL server; the\n"
       "local file stays the outbox, and rows wait there while the server is away):",
       {c.historySync.help(), c.carryHistory.help(), c.siteHistory.help()}},
      {"Information:", {c.listPorts.help(), c.listImages.help(), c.showHeader.help(), c.help.help(), c.version.help()}},
      {"Service mode only (enabled per user, see README):", {UpdateCommand::serviceHelp()}},
  };
  std::string page = kIntro;
  for (const HelpSection& section : sections) {
    page += std::string("\n") + section.heading + "\n";
    for (const std::string_view lines : section.lines) page += lines;
  }
  // kClosing starts with a newline, leaving a blank line before it.
  return page + kClosing;
}

int HelpCommand::run(const Arguments&, CliIo& io) const {
  io.out << helpPage();
  return 0;
}

}  // namespace

// Only UsageError is turned into status kExitUsage here; exceptions of other kinds reach the
// caller.
int runCli(const std::vector<std::string>& arguments, CliIo& io) {
  try {
    const Arguments parsed = parseArguments(arguments);
    return chosenCommand(parsed).run(parsed, io);
  } catch (const UsageError& e) {
    io.err << "zorvik-updater-cli: " << e.text << '\n';
    return kExitUsage;
  }
}

CommandChoice chooseCommand(const std::vector<std::string>& arguments) {
  try {
    const Arguments parsed = parseArguments(arguments);
    const Command& command = chosenCommand(parsed);
    // check throws UsageError for a line its command cannot take; nothing is run.
    command.check(parsed);
    return {std::string(command.name()), {}};
  } catch (const UsageError& e) {
    // Refused: the command name stays empty and the error text carries no program-name prefix.
    return {{}, e.text};
  }
}

}  // namespace zorvik::cli
