#include "apps/cli/commands/arguments.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>

#include "engine/startup_options.h"

namespace zorvik::cli {
namespace {

enum class Kind { Flag, Value };

// Checks a value as soon as it is read, so that the first bad argument on
// the line is the one named.
using ValueCheck = void (*)(const std::string& name, const std::string& value);

struct Switch {
  const char* name;
  const char* shortName;
  Kind kind;
  ValueCheck check;
};

int parseCount(const std::string& text) {
  if (text.empty() || text.size() > 6 ||
      !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
    throw UsageError{"--max-repeats needs a number from 0 to 999999, not \"" + text + "\""};
  }
  return std::stoi(text);
}

void checkCount(const std::string&, const std::string& value) { parseCount(value); }

// An empty name is no file: taken as the default place, it would record
// where the user did not ask.
void checkHistoryFile(const std::string&, const std::string& value) {
  if (value.empty()) throw UsageError{"--history-db needs a file name (--no-history records nothing)"};
}

// An empty name would read as the option not given, and the command would
// go on without the file: updating a logger instead of carrying the history,
// sending the built-in image instead of the one named, writing no trace or
// no station results that were asked for.
void checkFileName(const std::string& name, const std::string& value) {
  if (value.empty()) throw UsageError{name + " needs a file name"};
}

// --port and "--station NAME" are read apart (parseArguments).
constexpr Switch kSwitches[] = {
    {"--yes", "-y", Kind::Flag, nullptr},
    {"--read-info", nullptr, Kind::Flag, nullptr},
    {"--json", nullptr, Kind::Flag, nullptr},
    {"--max-repeats", nullptr, Kind::Value, checkCount},
    {"--list-ports", nullptr, Kind::Flag, nullptr},
    {"--list-images", nullptr, Kind::Flag, nullptr},
    {"--show-header", nullptr, Kind::Value, nullptr},
    {"--image", nullptr, Kind::Value, checkFileName},
    {"--no-check-class", nullptr, Kind::Flag, nullptr},
    {"--no-check-firmware-class", nullptr, Kind::Flag, nullptr},
    {"--no-check-platform", nullptr, Kind::Flag, nullptr},
    {"--help", "-h", Kind::Flag, nullptr},
    {"--version", nullptr, Kind::Flag, nullptr},
    {"--station", nullptr, Kind::Flag, nullptr},
    {"--trace", nullptr, Kind::Value, checkFileName},
    {"--identify", nullptr, Kind::Flag, nullptr},
    {"--doctor", nullptr, Kind::Flag, nullptr},
    {"--watch-dir", nullptr, Kind::Value, nullptr},
    {"--all-ports", nullptr, Kind::Flag, nullptr},
    {"--skip-current", nullptr, Kind::Flag, nullptr},
    {"--results-csv", nullptr, Kind::Value, checkFileName},
    {"--history", nullptr, Kind::Flag, nullptr},
    {"--history-db", nullptr, Kind::Value, checkHistoryFile},
    {"--no-history", nullptr, Kind::Flag, nullptr},
    {"--history-server", nullptr, Kind::Value, nullptr},
    {"--history-sync", nullptr, Kind::Flag, nullptr},
    {"--history-export", nullptr, Kind::Value, checkFileName},
    {"--history-import", nullptr, Kind::Value, checkFileName},
    {"--timeout", nullptr, Kind::Value, nullptr},
    {"--since", nullptr, Kind::Value, nullptr},
    {"--fleet", nullptr, Kind::Flag, nullptr},
    {"--recall", nullptr, Kind::Value, nullptr},
    {"--operator", nullptr, Kind::Value, nullptr},
    {"--csv", nullptr, Kind::Value, nullptr},
    {"--serial", nullptr, Kind::Value, nullptr},
};

const Switch* findSwitch(const std::string& name) {
  const auto found = std::find_if(std::begin(kSwitches), std::end(kSwitches), [&](const Switch& s) {
    return name == s.name || (s.shortName != nullptr && name == s.shortName);
  });
  return found == std::end(kSwitches) ? nullptr : found;
}

bool isWindowSwitch(const std::string& argument) {
  static const char* const kKeys[] = {"cc:", "cf:", "cp:", "mf:", "f:"};
  return std::any_of(std::begin(kKeys), std::end(kKeys),
                     [&](const char* key) { return engine::paramValue({argument}, key, "\x01") != "\x01"; });
}

void addPort(std::vector<std::string>& ports, const std::string& port) {
  if (port.empty()) throw UsageError{"no port given: use --port PORT (see --list-ports)"};
  // One port twice would be two runs fighting over one logger.
  if (std::find(ports.begin(), ports.end(), port) != ports.end()) {
    throw UsageError{"port \"" + port + "\" is given more than once"};
  }
  ports.push_back(port);
}

// A command asking for a switch the line cannot hold, or for a flag's value,
// is a slip in this program that would read as the switch left out.
void requireSwitch(std::string_view name, Kind kind) {
  const Switch* known = findSwitch(std::string(name));
  if (name == "--station" || (known != nullptr && known->kind == kind && name == known->name)) return;
  throw std::logic_error("the command line has no such switch: " + std::string(name));
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// One argument and what follows it; "--name=value" carries its value.
class Reader {
 public:
  explicit Reader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool next() {
    if (++at_ >= arguments_.size()) return false;
    name_ = arguments_[at_];
    hasValue_ = startsWith(name_, "--") && name_.find('=') != std::string::npos;
    if (hasValue_) {
      value_ = name_.substr(name_.find('=') + 1);
      name_ = name_.substr(0, name_.find('='));
    }
    return true;
  }

  const std::string& name() const { return name_; }

  // "--station NAME" (a word follows) names a station; "--station" alone runs one.
  bool wordFollows() const {
    return hasValue_ || (at_ + 1 < arguments_.size() && !startsWith(arguments_[at_ + 1], "-"));
  }

  // A value switch given twice is refused rather than the last one silently
  // winning; only --port may name several loggers.
  std::string takeValue() {
    if (name_ != "--port" && std::find(valuesGiven_.begin(), valuesGiven_.end(), name_) != valuesGiven_.end()) {
      throw UsageError{name_ + " is given more than once"};
    }
    valuesGiven_.push_back(name_);
    if (hasValue_) return value_;
    // "--port --yes" lacks the port; it must not become a port named "--yes".
    if (at_ + 1 >= arguments_.size() || startsWith(arguments_[at_ + 1], "--")) {
      throw UsageError{name_ + " needs a value"};
    }
    return arguments_[++at_];
  }

  void takeFlag() const {
    if (hasValue_) throw UsageError{name_ + " takes no value"};
  }

 private:
  const std::vector<std::string>& arguments_;
  std::size_t at_ = static_cast<std::size_t>(-1);
  std::string name_;
  std::string value_;
  bool hasValue_ = false;
  std::vector<std::string> valuesGiven_;
};

}  // namespace

bool Arguments::flag(std::string_view name) const {
  requireSwitch(name, Kind::Flag);
  return flags_.find(name) != flags_.end();
}

const std::string& Arguments::value(std::string_view name) const {
  static const std::string kNone;
  requireSwitch(name, Kind::Value);
  const auto found = values_.find(name);
  return found == values_.end() ? kNone : found->second;
}

Arguments parseArguments(const std::vector<std::string>& arguments) {
  Arguments parsed;
  Reader reader(arguments);
  while (reader.next()) {
    const std::string name = reader.name();
    const Switch* known = findSwitch(name);
    if (name == "--port") {
      addPort(parsed.ports_, reader.takeValue());
    } else if (name == "--station" && reader.wordFollows()) {
      parsed.values_[name] = reader.takeValue();
    } else if (known != nullptr && known->kind == Kind::Flag) {
      reader.takeFlag();
      parsed.flags_.insert(known->name);
    } else if (known != nullptr) {
      std::string value = reader.takeValue();
      if (known->check != nullptr) known->check(name, value);
      parsed.values_[known->name] = std::move(value);
    } else if (isWindowSwitch(name)) {
      parsed.windowSwitches_.push_back(name);
    } else {
      throw UsageError{"unknown argument \"" + name + "\" (see --help)"};
    }
  }
  return parsed;
}

std::uint64_t parseNumber(const std::string& text, const std::string& option, std::uint64_t max) {
  const bool digits = !text.empty() && text.size() <= 10 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  if (!digits || std::stoull(text) > max) {
    throw UsageError{option + " needs a number from 0 to " + std::to_string(max) + ", not \"" + text + "\""};
  }
  return std::stoull(text);
}

int repeatCount(const Arguments& arguments) {
  const std::string& text = arguments.value("--max-repeats");
  return text.empty() ? -1 : parseCount(text);
}

}  // namespace zorvik::cli
