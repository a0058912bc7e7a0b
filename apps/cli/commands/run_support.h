// What the modes that write to loggers (an update, reading the info, a
// station) share: the service-mode switches, the history they record to,
// the one question, the images they choose from and how failures are
// explained.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/cli/central_access.h"
#include "apps/cli/cli.h"
#include "apps/cli/commands/arguments.h"
#include "apps/cli/history_access.h"
#include "engine/run_options.h"
#include "engine/startup_options.h"
#include "images/catalogue.h"
#include "link/failure.h"
#include "session/failure_texts.h"
#include "session/update_session.h"

namespace zorvik::cli {

// --image, --no-check-* and the window's switches.
struct ServiceOptions {
  std::string image;
  bool noCheckClass = false;
  bool noCheckFirmwareClass = false;
  bool noCheckPlatform = false;
  // The startup options of this user and these switches.
  engine::StartupOptions startup;
};

// Refuses the service-mode switches where service mode is not enabled.
ServiceOptions readServiceOptions(const Arguments& arguments);

// Where the runs are recorded.
struct RecordOptions {
  std::string historyDb;  // empty: the default place
  std::string historyServer;
  std::string operatorName;
  bool noHistory = false;
};

// Refuses a history named together with --no-history.
RecordOptions readRecordOptions(const Arguments& arguments);

// What the modes that write to loggers read first, after the refusals they
// share with the other modes that come late (shared_rules.h).
struct WritingOptions {
  RecordOptions record;
  ServiceOptions service;
};

WritingOptions readWritingOptions(const Arguments& arguments);

engine::RunOptions runOptionsFor(const ServiceOptions& service, bool readInfo);

// Same questions as the window: only "Yes" confirms.
bool confirmed(const session::Question& question, CliIo& io);

// The images every port's run chooses from: a file, loaded and checked whole
// before any logger is touched, or the built-in ones. Empty when the file
// was refused (the user has been told).
std::optional<images::ImageSource> imagesFor(const std::string& image, CliIo& io);

// Colour only on a terminal that shows it, and never against NO_COLOR.
bool wantsColour(const CliIo& io);

// Opened before anything is sent; a history named by --history-db that
// cannot be used refuses the command.
RecorderFactory recordersFor(const RecordOptions& record, const CliIo& io, const std::string& frontEnd);

// The rows go on to the site's server when one is set and a history is kept.
std::shared_ptr<CentralForwarding> forwardingFor(const RecordOptions& record, const CliIo& io);

}  // namespace zorvik::cli
