// Linux: the port's device node, what its description says (its tty in
// sysfs, the USB device above it), the processes that hold it, udev's rules
// directories and database. Every
// path is taken below the SystemRoots; texts name the places as a person
// finds them on the machine (/dev/ttyUSB0, /usr/lib/udev/rules.d/...).
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "diagnostics/doctor_texts.h"
#include "diagnostics/linux_checks.h"
#include "diagnostics/udev_rules.h"
#include "link/serial_port.h"
#include "ports/port_description.h"
#include "ports/port_rules.h"
#include "ports/process_table.h"

namespace zorvik::diagnostics {
namespace {

namespace fs = std::filesystem;

using ports::kLoggerSerialDriver;

constexpr std::string_view kListPorts = "see zorvik-updater-cli --list-ports";
constexpr std::string_view kInstallRule = "install the package's rule (sudo apt install ./zorvik-updater_*.deb)";
constexpr std::string_view kDevPrefix = "/dev/";
constexpr std::string_view kAclAttribute = "system.posix_acl_access";
constexpr std::size_t kMaxAclBytes = 64 * 1024;

// Reads the file in binary mode into one string; an empty file gives an empty string, and a file
// that cannot be opened gives nullopt, so callers can tell "empty" from "unreadable".
std::optional<std::string> readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- The device node --------------------------------------------------------

struct DeviceNode {
  // Kept unchanged so that findings quote the name the user typed, for example "ttyUSB0", next to
  // the resolved systemPath.
  std::string port;  // as the user named it
  fs::path path;     // what is opened: below the roots' /dev
  // True only when the name was non-empty and stat() on path succeeded; st is filled only then and
  // stays zeroed otherwise.
  bool exists = false;
  // A port given as a by-id link, for example, resolves to the node the link points at, so holders
  // and the exclusive flag are looked up under the kernel's name.
  std::string systemPath;  // resolved, as the kernel names it: /dev/ttyUSB0
  struct stat st {};
};

// The port as a path below the roots: "ttyUSB0" and "/dev/ttyUSB0" lie below
// roots.dev; any other path is taken as it is.
fs::path mappedPath(const std::string& port, const SystemRoots& roots) {
  // What the update opens for that name.
  const std::string path = link::devicePath(port);
  // A path that starts with "/dev/" is rebased under roots.dev: "/dev/ttyUSB0" becomes
  // roots.dev/"ttyUSB0", so tests can point the roots at a fake tree.
  if (path.rfind(kDevPrefix, 0) == 0) return roots.dev / path.substr(kDevPrefix.size());
  return path;
}

// Falls back to the name as given when nothing resolves, so systemPath is never left empty for a
// non-empty port.
DeviceNode resolveDevice(const std::string& port, const SystemRoots& roots) {
  DeviceNode node;
  node.port = port;
  node.path = mappedPath(port, roots);
  // An empty port never reaches stat(), so it can never count as existing.
  node.exists = !port.empty() && ::stat(node.path.c_str(), &node.st) == 0;
  std::error_code ec;
  // weakly_canonical follows symlinks as far as they exist; both sides are made canonical so the
  // relative path below compares like with like.
  const fs::path resolved = fs::weakly_canonical(node.path, ec);
  const fs::path devRoot = fs::weakly_canonical(roots.dev, ec);
  node.systemPath = port;
  if (!resolved.empty()) {
    const fs::path relative = resolved.lexically_relative(devRoot);
    // A relative path that starts with ".." lies outside the dev root. With roots.dev at /r/dev,
    // /r/dev/ttyUSB0 gives "ttyUSB0" and so "/dev/ttyUSB0", while /tmp/x gives "../../tmp/x" and
    // keeps its full resolved path.
    const bool belowDev = !relative.empty() && *relative.begin() != "..";
    node.systemPath = belowDev ? std::string(kDevPrefix) + relative.generic_string() : resolved.string();
  }
  return node;
}

// ---- The tty and the USB device above it -------------------------------------

struct TtyFacts {
  std::string kernelName;  // ttyUSB0, pts/3
  // Set from the kernel name, so it is true only for names under /dev/pts/, for example "pts/3".
  bool pseudoTerminal = false;
  ports::PortDescription port;  // driver, USB device, latency timer, by-id name
  bool usb() const { return port.usb.has_value(); }
  std::string usbId() const { return port.usb ? ports::usbIdText(*port.usb) : std::string(); }
};

// The by-id links are looked up below the roots' /dev, not below the real /dev.
ports::DeviceRoots deviceRoots(const SystemRoots& roots) {
  return {roots.sys, roots.dev, roots.dev / "serial" / "by-id"};
}

TtyFacts readTty(const DeviceNode& node, const SystemRoots& roots) {
  TtyFacts tty;
  // kernelName stays empty for a device outside /dev; latencyCheck then builds its sysfs path from
  // that empty name.
  if (node.systemPath.rfind(kDevPrefix, 0) == 0) tty.kernelName = node.systemPath.substr(kDevPrefix.size());
  tty.pseudoTerminal = tty.kernelName.rfind("pts/", 0) == 0;
  // The sysfs lookup is given the mapped path below the roots, not systemPath, so it reads the
  // same tree the rest of the checks read.
  tty.port = ports::describePort(node.path.string(), deviceRoots(roots));
  return tty;
}

// ---- udev's rules directories and database ---------------------------------

struct RulesFile {
  std::string name;
  fs::path path;      // below the roots
  std::string shown;  // where a person finds it: /usr/lib/udev/rules.d/70-...
  // True for a link to /dev/null or an empty regular file; either one switches off files of the
  // same name in lower directories.
  bool masked = false;
};

// The rules files udev reads, each name once: a file in /etc overrides one of
// the same name in /run, which overrides the packages' directories.
std::vector<RulesFile> effectiveRules(const SystemRoots& roots) {
  // The directories are listed in precedence order, /etc first; the loop below depends on that
  // order to keep only the first file of each name.
  const std::pair<fs::path, std::string> dirs[] = {
      {roots.etcUdev / "rules.d", "/etc/udev/rules.d"},
      {roots.runUdev / "rules.d", "/run/udev/rules.d"},
      {roots.usrLibUdev / "rules.d", "/usr/lib/udev/rules.d"},
      {roots.libUdev / "rules.d", "/lib/udev/rules.d"},
  };
  std::vector<RulesFile> files;
  for (const auto& [dir, shown] : dirs) {
    std::error_code ec;
    std::vector<fs::path> entries;
    // Stops at the first error, so a directory that does not exist adds nothing and is not
    // reported.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    // Sorting makes the result independent of directory order, so within each directory names come
    // in lexical order.
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries) {
      const std::string name = entry.filename().string();
      // Only names ending in ".rules" count; names shorter than six characters cannot end that way
      // and are skipped before substr.
      if (name.size() < 6 || name.substr(name.size() - 6) != ".rules") continue;
      // A name already taken from a higher-precedence directory hides this file, even when the
      // earlier file is masked.
      if (std::any_of(files.begin(), files.end(), [&](const RulesFile& f) { return f.name == name; })) continue;
      std::error_code linkError;
      const bool toDevNull = fs::is_symlink(entry, linkError) && fs::read_symlink(entry, linkError) == "/dev/null";
      std::error_code sizeError;
      // The size is checked only for a regular file; a symlink elsewhere or an unreadable entry
      // counts as unmasked.
      const bool empty = !toDevNull && fs::is_regular_file(entry, sizeError) && fs::file_size(entry, sizeError) == 0;
      files.push_back({name, entry, shown + "/" + name, toDevNull || empty});
    }
  }
  return files;
}

const RulesFile* findRules(const std::vector<RulesFile>& files, std::string_view name) {
  const auto it = std::find_if(files.begin(), files.end(), [&](const RulesFile& f) { return f.name == name; });
  return it == files.end() ? nullptr : &*it;
}

struct OurRule {
  // A masked file is still stored here, so ruleFinding can name the file that switches the rule
  // off.
  const RulesFile* file = nullptr;  // nullptr: not there
  bool installed() const { return file != nullptr && !file->masked; }
  // Read only when the rule is installed; it stays false for a masked rule or one that is not
  // there.
  bool setsIgnore = false;  // it sets ID_MM_DEVICE_IGNORE
};

OurRule ourRule(const std::vector<RulesFile>& rules) {
  OurRule rule{findRules(rules, kOurRuleName)};
  if (rule.installed()) {
    const auto text = readWhole(rule.file->path);
    // An unreadable rules file counts as not setting the property.
    rule.setsIgnore = text && rulesSetProperty(*text, kModemManagerIgnore);
  }
  return rule;
}

// The device's entry in udev's database; nothing where udev keeps none.
std::optional<std::string> udevDatabase(const TtyFacts& tty, const SystemRoots& roots) {
  // Without the device's numbers there is no key for the database, which is different from an
  // entry that exists but lacks a property.
  if (tty.port.deviceNumbers.empty()) return std::nullopt;
  // udev names a character device's entry "c" followed by the numbers, for example "c188:0", in
  // the data directory under the run root.
  return readWhole(roots.runUdev / "data" / ("c" + tty.port.deviceNumbers));
}

// ---- The findings ------------------------------------------------------------

Finding deviceFinding(const DeviceNode& node) {
  if (!node.exists) {
    return {"device", Level::Fail, "no such port: " + node.port,
            "is the adapter plugged in? " + std::string(kListPorts)};
  }
  std::string name = node.port;
  // The resolved name appears only when it differs, and only in the "no device" text; the Ok text
  // builds its own wording.
  if (node.systemPath != node.port) name += ", which is " + node.systemPath + ",";
  // Anything that is not a character device fails here, such as a regular file or a directory
  // given as the port.
  if (!S_ISCHR(node.st.st_mode)) {
    return {"device", Level::Fail, name + " is no device", "name the logger's serial port: " + std::string(kListPorts)};
  }
  return {"device",
          Level::Ok,
          node.port + (node.systemPath != node.port ? " exists and is " + node.systemPath : " exists"),
          {}};
}

// Checks run from most to least specific: the logger's driver, then any USB adapter, then a
// pseudo-terminal, then a built-in port, and last no driver at all.
Finding driverFinding(const DeviceNode& node, const TtyFacts& tty) {
  // The shared advice for the non-USB cases; the USB case gives its own advice about the cable
  // instead.
  const std::string pick = "for a real logger pick its USB port: " + std::string(kListPorts);
  const std::string& driver = tty.port.driver;
  if (driver == kLoggerSerialDriver) {
    return {"driver",
            Level::Ok,
            "ftdi_sio: an FTDI USB serial adapter" + (tty.usb() ? " (USB " + tty.usbId() + ")" : ""),
            {}};
  }
  if (tty.usb()) {
    return {"driver", Level::Warning,
            (driver.empty() ? std::string("no driver") : driver) + " (USB " + tty.usbId() +
                "): not an FTDI adapter, which the loggers' cables have",
            "connect the logger through its own USB cable"};
  }
  if (tty.pseudoTerminal) {
    return {"driver", Level::Warning,
            "not a USB adapter: " + node.systemPath + " is a pseudo-terminal (as the simulated logger uses)", pick};
  }
  if (!driver.empty()) {
    return {"driver", Level::Warning, "not a USB adapter: a built-in serial port (driver " + driver + ")", pick};
  }
  return {"driver", Level::Warning, "not a USB adapter: no driver serves " + node.systemPath, pick};
}

Finding adapterFinding(const TtyFacts& tty) {
  const std::string& serial = tty.port.usbSerial;
  const std::string& byIdName = tty.port.byIdName;
  // Always Ok: this finding only reports what identifies the adapter, and the by-id link is named
  // under the by-id directory.
  std::string found = serial.empty() ? std::string("no USB serial number") : "USB serial number " + serial;
  found += byIdName.empty() ? std::string(", no /dev/serial/by-id link")
                            : ", " + std::string(ports::kSerialByIdDir) + "/" + byIdName;
  return {"adapter", Level::Ok, found, {}};
}

Finding ruleFinding(const OurRule& rule, const std::optional<std::string>& database) {
  // A rules file that is not there at all gets install advice; a masked one is handled separately,
  // because reinstalling would not undo the mask.
  if (!rule.file) {
    return {"udev-rule", Level::Warning,
            "the package's udev rule " + std::string(kOurRuleName) +
                " is not installed: without it only the port's group may open the port, ModemManager may probe it "
                "and the latency timer stays at the driver's default",
            std::string(kInstallRule) + " and replug the adapter"};
  }
  if (rule.file->masked) {
    return {"udev-rule", Level::Warning,
            "the package's udev rule is switched off by " + rule.file->shown + " (empty, or a link to /dev/null)",
            "remove " + rule.file->shown + " and replug the adapter"};
  }
  // The rule marks ports only as they are plugged in: a database entry without the ignore property
  // means the port appeared before the rule. Without a database entry nothing can be told, so the
  // rule reads as installed.
  if (rule.setsIgnore && database && !udevProperty(*database, kModemManagerIgnore)) {
    return {"udev-rule", Level::Warning,
            "installed as " + rule.file->shown + ", but not applied to this port yet (it was plugged in before)",
            "replug the adapter"};
  }
  return {"udev-rule", Level::Ok, "installed as " + rule.file->shown, {}};
}

std::optional<std::vector<AclEntry>> readAcl(const fs::path& path, bool& unknown) {
  unknown = false;
  // A first call with a null buffer asks only for the attribute's size.
  const ssize_t size = ::getxattr(path.c_str(), kAclAttribute.data(), nullptr, 0);
  if (size < 0) {
    // No ACL at all (or none possible here): the mode bits say everything.
    if (errno == ENODATA || errno == ENOTSUP) return std::vector<AclEntry>{};
    // Any other error means the ACL could not be read, which is different from having none; the
    // caller gets no entries and a flag.
    unknown = true;
    return std::nullopt;
  }
  // At most kMaxAclBytes are read; a larger ACL makes the second call fail with ERANGE, so it
  // counts as unknown.
  std::string bytes(std::min(static_cast<std::size_t>(size), kMaxAclBytes), '\0');
  const ssize_t read = ::getxattr(path.c_str(), kAclAttribute.data(), bytes.data(), bytes.size());
  if (read < 0) {
    unknown = true;
    return std::nullopt;
  }
  // The attribute can shrink between the two calls, so the buffer is cut to the bytes actually
  // read.
  bytes.resize(static_cast<std::size_t>(read));
  auto entries = decodeAcl(bytes);
  // A byte string decodeAcl rejects also marks the ACL as unknown.
  unknown = !entries.has_value();
  return entries;
}

std::string userName(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  // The reentrant lookup uses this fixed buffer; a failed lookup, an entry that does not fit or an
  // unknown uid all give the number as text.
  std::vector<char> buffer(16 * 1024);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string groupName(gid_t gid) {
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(64 * 1024);
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

// Collects the node's mode bits, owner, group and ACL into PermissionFacts and leaves the verdict
// to permissionFinding.
Finding permissionCheck(const DeviceNode& node, const TtyFacts& tty, const OurRule& rule, const UserAccount& user) {
  PermissionFacts facts;
  // 0777 keeps only the permission bits; the file type is stored apart with the S_IFMT mask
  // 0170000.
  facts.file.mode = static_cast<std::uint32_t>(node.st.st_mode) & 0777u;
  facts.file.ownerUid = node.st.st_uid;
  facts.file.groupGid = node.st.st_gid;
  facts.fileType = static_cast<std::uint32_t>(node.st.st_mode) & 0170000u;
  facts.ownerName = userName(node.st.st_uid);
  facts.groupName = groupName(node.st.st_gid);
  // On a failed read facts.aclUnknown is already set, and the ACL stays empty.
  if (auto acl = readAcl(node.path, facts.aclUnknown)) facts.file.acl = std::move(*acl);
  if (user.thisProcess) {
    // access() answers only for the calling process's real ids, so it runs only when the user
    // checked is this process; errno is read right after the call.
    const bool allowed = ::access(node.path.c_str(), R_OK | W_OK) == 0;
    facts.kernelAllows = allowed;
    if (!allowed) facts.refusalText = std::generic_category().message(errno);
  }
  facts.usbAdapter = tty.usb();
  facts.ruleInstalled = rule.installed();
  return permissionFinding(facts, user);
}

// "process 4242 (minicom)", "process 12 (cat) and process 900 (minicom)".
std::string processList(const std::vector<ports::Holder>& processes) {
  std::string list;
  for (std::size_t i = 0; i < processes.size(); ++i) {
    // The separator is ", " except before the last name: three processes give "a, b and c", and
    // one gives no separator at all.
    if (i > 0) list += i + 1 == processes.size() ? " and " : ", ";
    list += "process " + std::to_string(processes[i].pid) + " (" + processes[i].name + ")";
  }
  return list;
}

Finding holderFinding(const ports::HolderScan& scan) {
  if (scan.holders.empty()) {
    std::string found = "no other process has it open";
    // The other end of a pseudo-terminal is where the answers come from.
    if (!scan.servers.empty())
      found += "; " + processList(scan.servers) + " serves it from the pseudo-terminal's master";
    // Processes whose open files could not be read are counted, so an empty holder list is not
    // taken as a certain answer.
    if (scan.unreadable > 0) {
      found += " (of " + std::to_string(scan.unreadable) +
               " processes of other users the open files cannot be seen without root)";
    }
    return {"holder", Level::Ok, found, {}};
  }
  // Any holder is a failure, and the advice matches the number of holders.
  return {"holder", Level::Fail, "held by " + processList(scan.holders),
          scan.holders.size() == 1 ? "close that program" : "close those programs"};
}

// Failures of the logger's answers that a second reader of the port causes
// as well: it takes bytes of the answers (or all of them), or writes its own.
bool answersSpoiled(link::FailureKind kind) {
  using link::FailureKind;
  // Busy and permission failures are explained elsewhere; only these four answer failures can come
  // from a second reader.
  return kind == FailureKind::Silent || kind == FailureKind::ShortAnswer || kind == FailureKind::DamagedAnswer ||
         kind == FailureKind::EchoDiffers;
}

// The port opened, but another program has it open too: its reads take the
// logger's answers, which no cable or switch explains. Before an update
// that is a danger, after a failed one the cause.
std::optional<engine::Explanation> sharedPortExplanation(const ports::HolderScan& scan, bool afterFailure) {
  // Without holders there is nothing to add, so callers keep their own explanation.
  if (scan.holders.empty()) return std::nullopt;
  const std::string close = scan.holders.size() == 1 ? "close that program" : "close those programs";
  if (!afterFailure) {
    return engine::Explanation{
        "another program has the port open too and may take the logger's answers: " + processList(scan.holders),
        close + " before the update"};
  }
  return engine::Explanation{
      "another program has the port open too and takes the logger's answers: " + processList(scan.holders),
      close + " and try again"};
}

// The device's exclusive flag (TIOCEXCL) as another program meets it: an
// open refused with EBUSY, or for root, which may open anyway, the flag
// itself. It belongs to the device, not to a descriptor, and clears only
// when the last program holding the port closes it: an update killed with
// SIGKILL leaves it set as long as anything else keeps the port open (a
// pseudo-terminal's server always does).
bool exclusiveModeSet(const DeviceNode& node) {
  // Only an existing character device is opened; anything else reports the flag as clear.
  if (!node.exists || !S_ISCHR(node.st.st_mode)) return false;
  // O_NONBLOCK keeps the open from waiting for a carrier, O_NOCTTY keeps the port from becoming
  // this process's controlling terminal, and O_CLOEXEC keeps the descriptor out of children.
  const int fd = ::open(node.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // For a non-root caller an exclusive device refuses the open with EBUSY; any other open error
  // says nothing about the flag.
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  // A failed ioctl counts as the flag being clear; the descriptor is closed either way before
  // returning.
  const bool set = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  ::close(fd);
  return set;
}

// The device name is put into the Python one-liner, so the given command clears the flag on the
// same node the check found.
Finding exclusiveFinding(const std::string& device) {
  return {"exclusive", Level::Fail,
          device +
              " is in exclusive mode (TIOCEXCL): no other program may open it. A running update sets it; "
              "when none runs, an update that was killed left it set, and it stays while any program keeps "
              "the port open",
          "if no update runs, close the programs that hold the port (replug the adapter; for a pseudo-terminal "
          "restart the program serving it), or clear the flag now: sudo python3 -c \"import os, fcntl, termios; "
          "fcntl.ioctl(os.open('" +
              device + "', os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK), termios.TIOCNXCL)\""};
}

Finding modemManagerFinding(bool running, const OurRule& rule, const std::optional<std::string>& database) {
  // When ModemManager is not running nothing else matters, even if the rule or its property is
  // absent.
  if (!running) return {"modemmanager", Level::Ok, "ModemManager is not running", {}};
  const std::optional<std::string> ignore = database ? udevProperty(*database, kModemManagerIgnore) : std::nullopt;
  // Only the value "1" counts; the property present with another value falls through to the
  // warning.
  if (ignore && *ignore == "1") {
    return {"modemmanager",
            Level::Ok,
            "ModemManager is running and leaves this port alone (ID_MM_DEVICE_IGNORE is set)",
            {}};
  }
  // With no database entry to read, an installed rule that sets the property is taken as enough.
  if (!database && rule.installed() && rule.setsIgnore) {
    return {"modemmanager",
            Level::Ok,
            "ModemManager is running; the installed udev rule tells it to leave the loggers' ports alone",
            {}};
  }
  // When the installed rule already sets the property, replugging is the whole advice; otherwise
  // the package's rule has to be installed first.
  return {"modemmanager", Level::Warning,
          "ModemManager is running and may send modem commands to this port: nothing tells it to leave the port "
          "alone (ID_MM_DEVICE_IGNORE)",
          rule.installed() && rule.setsIgnore
              ? "replug the adapter, so that the installed udev rule marks it"
              : std::string(kInstallRule) +
                    " and replug the adapter, or stop ModemManager: sudo systemctl stop ModemManager"};
}

// The brltty rules file that claims the adapter (product: any of the vendor's)
// and the rule in it.
struct BrlttyClaim {
  // Points into the vector passed to brlttyClaim, so it is valid only while that vector lives.
  const RulesFile* file = nullptr;
  std::string rule;
};

// Returns the first unmasked file whose name contains "brltty" and holds a rule claiming the
// vendor; with no product given, any of the vendor's products counts.
std::optional<BrlttyClaim> brlttyClaim(const std::vector<RulesFile>& rules, std::uint16_t vendor,
                                       std::optional<std::uint16_t> product) {
  for (const RulesFile& file : rules) {
    if (file.masked || file.name.find("brltty") == std::string::npos) continue;
    const auto text = readWhole(file.path);
    if (!text) continue;
    if (auto rule = claimingRule(*text, vendor, product)) return BrlttyClaim{&file, std::move(*rule)};
  }
  return std::nullopt;
}

// A /dev/null link of the same name in /etc masks the file, by the same precedence effectiveRules
// applies.
std::string brlttyFix(const RulesFile& file) {
  return "without a Braille display: sudo apt remove brltty; or switch its rule off: sudo ln -s /dev/null "
         "/etc/udev/rules.d/" +
         file.name + ", then replug the adapter";
}

// Dereferences port.usb without checking it, so it may be called only when tty.usb() is true, as
// linuxChecks does.
Finding brlttyFinding(const std::vector<RulesFile>& rules, const TtyFacts& tty, bool running) {
  const auto claim = brlttyClaim(rules, tty.port.usb->vendor, tty.port.usb->product);
  if (!claim) return {"brltty", Level::Ok, "no brltty rule claims USB devices " + tty.usbId(), {}};
  return {"brltty", Level::Warning,
          "brltty's udev rule " + claim->file->shown + " claims USB devices " + tty.usbId() +
              ", this adapter: when it is plugged in, brltty may take it from its driver and the port disappears" +
              (running ? " (brltty is running)" : ""),
          brlttyFix(*claim->file)};
}

Finding latencyCheck(const TtyFacts& tty, const OurRule& rule) {
  // The path shown is the real sysfs location, not the one below the roots, so the user can run
  // the echo command as printed.
  const std::string shown = "/sys/bus/usb-serial/devices/" + tty.kernelName + "/latency_timer";
  const std::string setNow = "echo 1 | sudo tee " + shown;
  // With the rule installed a replug applies 1 ms; without it the echo holds only until the
  // adapter is unplugged.
  return latencyFinding(tty.port.latencyMs,
                        rule.installed()
                            ? "replug the adapter: the installed udev rule sets 1 ms (or now: " + setNow + ")"
                            : setNow +
                                  " (until the adapter is unplugged); the package's udev rule sets "
                                  "1 ms at every plug-in");
}

}  // namespace

// thisProcess is set, which lets permissionCheck ask the kernel through access() as well.
UserAccount currentUser() {
  UserAccount user;
  user.uid = ::getuid();
  user.gid = ::getgid();
  user.name = userName(::getuid());
  user.thisProcess = true;
  // A first call with 0 only counts the groups; a second fills them, and its return value bounds
  // the copy in case the set changed.
  const int count = ::getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) user.sessionGroups.push_back(groups[static_cast<std::size_t>(i)]);
  }
  // getgrouplist returns -1 when 64 entries are too few and sets memberCount to the number needed;
  // the vector is then resized and the call repeated, and a second failure leaves no member
  // groups.
  int memberCount = 64;
  std::vector<gid_t> members(static_cast<std::size_t>(memberCount));
  if (::getgrouplist(user.name.c_str(), user.gid, members.data(), &memberCount) < 0 && memberCount > 0) {
    members.resize(static_cast<std::size_t>(memberCount));
    if (::getgrouplist(user.name.c_str(), user.gid, members.data(), &memberCount) < 0) memberCount = 0;
  }
  for (int i = 0; i < memberCount; ++i) user.memberGroups.push_back(members[static_cast<std::size_t>(i)]);
  return user;
}

// Runs the checks in a fixed order, and each finding is appended as it is made, so the report
// lists them in that order.
detail::PlatformChecks linuxChecks(const std::string& port, const SystemRoots& roots, const UserAccount& user) {
  detail::PlatformChecks checks;
  const DeviceNode node = resolveDevice(port, roots);
  // The path below the roots is what the later open uses, not the name as typed.
  checks.openPath = node.path.string();
  checks.findings.push_back(deviceFinding(node));
  // Read once and shared by the rule, ModemManager and brltty checks.
  const std::vector<RulesFile> rules = effectiveRules(roots);
  // Without a node there is nothing to open or inspect; only a brltty rule can explain why the
  // port never appeared.
  if (!node.exists) {
    checks.tryOpen = false;
    // brltty takes an adapter away as it is plugged in: then its port never
    // appears, and this is the one place left to look.
    if (const auto claim = brlttyClaim(rules, ports::kLoggerUsbVendor, std::nullopt)) {
      checks.findings.push_back(
          {"brltty", Level::Warning,
           "brltty's udev rule " + claim->file->shown +
               " claims FTDI adapters (USB vendor 0403): it may have taken the adapter from its driver as it was "
               "plugged in, so that no port appeared",
           brlttyFix(*claim->file)});
    }
    return checks;
  }
  // The tty facts, our rule and the database entry are gathered first, because several findings
  // below use each of them.
  const TtyFacts tty = readTty(node, roots);
  const OurRule rule = ourRule(rules);
  const std::optional<std::string> database = udevDatabase(tty, roots);
  checks.findings.push_back(driverFinding(node, tty));
  // Adapter and rule findings make sense only for a USB adapter; the permission and holder checks
  // run for every port.
  if (tty.usb()) {
    checks.findings.push_back(adapterFinding(tty));
    checks.findings.push_back(ruleFinding(rule, database));
  }
  checks.findings.push_back(permissionCheck(node, tty, rule, user));
  // Holders are looked up by the kernel's name, because the open files listed under /proc name the
  // resolved node.
  checks.findings.push_back(holderFinding(ports::processesHolding(node.systemPath, roots.proc)));
  // The exclusive finding appears only when the flag is set.
  if (exclusiveModeSet(node)) checks.findings.push_back(exclusiveFinding(node.systemPath));
  if (tty.usb()) {
    checks.findings.push_back(modemManagerFinding(ports::processRunning("ModemManager", roots.proc), rule, database));
    checks.findings.push_back(brlttyFinding(rules, tty, ports::processRunning("brltty", roots.proc)));
  }
  // Only the logger's driver has a latency timer, so other drivers get no latency finding.
  if (tty.port.driver == kLoggerSerialDriver) checks.findings.push_back(latencyCheck(tty, rule));
  return checks;
}

namespace detail {

// Checks the account of the process running the doctor.
PlatformChecks platformChecks(const std::string& port, const SystemRoots& roots) {
  return linuxChecks(port, roots, currentUser());
}

// Lists ports below the same device roots the checks read.
std::vector<std::string> loggerPortsToCheck(const SystemRoots& roots) {
  return ports::listLoggerPorts(deviceRoots(roots));
}

// Gives a system-level reason for a failed open or exchange, or nullopt when this code has nothing
// to add.
std::optional<engine::Explanation> platformExplanation(const std::string& port, const link::Failure& failure,
                                                       const SystemRoots& roots) {
  const DeviceNode node = resolveDevice(port, roots);
  // A busy port is explained by its holders first; the exclusive flag is looked at only when no
  // holder is visible.
  if (failure.kind == link::FailureKind::Busy) {
    const ports::HolderScan scan = ports::processesHolding(node.systemPath, roots.proc);
    if (scan.holders.empty() && exclusiveModeSet(node)) {
      const Finding exclusive = exclusiveFinding(node.systemPath);
      return engine::Explanation{exclusive.found, exclusive.fix};
    }
    // Busy with neither a holder nor the flag: nothing here explains it.
    if (scan.holders.empty()) return std::nullopt;
    const Finding holder = holderFinding(scan);
    return engine::Explanation{holder.found, holder.fix};
  }
  // After an answer failure a second reader counts as the cause, so the wording says "takes"
  // instead of "may take".
  if (answersSpoiled(failure.kind)) {
    return sharedPortExplanation(ports::processesHolding(node.systemPath, roots.proc), true);
  }
  // Only an existing node can be checked for permissions; the checks run again now, as the current
  // user.
  if (failure.kind == link::FailureKind::NoPermission && node.exists) {
    const TtyFacts tty = readTty(node, roots);
    const Finding permission = permissionCheck(node, tty, ourRule(effectiveRules(roots)), currentUser());
    // Allowed by now (fixed meanwhile, or a refusal the bits do not show):
    // the plain words, with the system's text, say more.
    if (permission.level == Level::Ok) return std::nullopt;
    return engine::Explanation{permission.found, permission.fix};
  }
  return std::nullopt;
}

// Asked before an update, so the wording warns instead of blaming; a port that does not exist
// gives nothing.
std::optional<engine::Explanation> platformSharedPort(const std::string& port, const SystemRoots& roots) {
  const DeviceNode node = resolveDevice(port, roots);
  if (!node.exists) return std::nullopt;
  return sharedPortExplanation(ports::processesHolding(node.systemPath, roots.proc), false);
}

}  // namespace detail
}  // namespace zorvik::diagnostics
