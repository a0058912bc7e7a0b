/*
 * Fixture for the window tests. SetUp skips the test when the GUI executable, the pilot or Xvfb is
 * missing; otherwise it starts a virtual display, exports it as DISPLAY and clears service mode.
 * Tests then start the simulated logger on COM5 and run the pilot inside Wine's explorer virtual
 * desktop. The pilot's stdout is parsed into a Transcript of "key: value" lines.
 * screenshotCommands records each BMP-to-PNG pair, and TearDown clears service mode and converts
 * the pictures with Qt.
 */
#include "tests/wine/window_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#ifdef ZORVIK_HAVE_QT_GUI
#include <QImage>
#endif

namespace zorvik::wine {

namespace fs = std::filesystem;

namespace {
// Paths come from build-time macros; an empty GUI path or Xvfb path makes SetUp skip.
const std::string kGuiExe = ZORVIK_WINDOWS_GUI_EXE;
const std::string kPilotExe = ZORVIK_WINDOWS_PILOT_EXE;
const std::string kXvfb = ZORVIK_XVFB;
const std::string kServiceKey = "HKCU\\Software\\Harventa\\Qorn";
const std::string kSerialMap = "HKLM\\HARDWARE\\DEVICEMAP\\SERIALCOMM";
// The programs run in a virtual desktop of their own: Wine draws the
// windows' frames there as Windows does, and places them where the program
// says, with no window manager in between.
const std::string kDesktop = "/desktop=ZorvikPilot,1024x768";
}  // namespace

// Requires exit status 0 and "done" as the last printed line.
bool Transcript::completed() const { return status == 0 && !lines.empty() && lines.back() == "done"; }

// The prefix includes ": ", so a key that begins another key does not match it. Example: key "text
// statusBar" turns the line "text statusBar: Ready" into "Ready".
std::vector<std::string> Transcript::all(const std::string& key) const {
  std::vector<std::string> values;
  const std::string prefix = key + ": ";
  for (const auto& line : lines) {
    if (line.rfind(prefix, 0) == 0) values.push_back(line.substr(prefix.size()));
  }
  return values;
}

std::string Transcript::first(const std::string& key) const {
  const auto values = all(key);
  // A missing key yields a visible placeholder instead of an empty string, so a failed comparison
  // names the key.
  return values.empty() ? std::string("<no \"" + key + "\">") : values.front();
}

std::string Transcript::last(const std::string& key) const {
  const auto values = all(key);
  return values.empty() ? std::string("<no \"" + key + "\">") : values.back();
}

// Splits on the two-character "\n" escape the pilot prints. A line shaped "dd-dd-dd -> text" is
// split into stamp and text; any other line keeps an empty stamp. Empty input gives no lines.
std::vector<ReportLine> reportLines(const std::string& reportText) {
  std::vector<ReportLine> lines;
  if (reportText.empty()) return lines;
  static const std::regex stamped(R"(^(\d\d-\d\d-\d\d) -> (.*)$)");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = reportText.find("\\n", start);
    const std::string line = reportText.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::smatch match;
    if (std::regex_match(line, match, stamped)) lines.push_back({match[1], match[2]});
    else lines.push_back({"", line});
    if (end == std::string::npos) break;
    // Skips the backslash and the n.
    start = end + 2;
  }
  return lines;
}

// Always yields at least one line: "" gives {""}, and a\nb\n gives {"a", "b", ""}.
std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> reportTexts(const std::string& reportText) {
  std::vector<std::string> texts;
  for (const auto& line : reportLines(reportText)) texts.push_back(line.text);
  return texts;
}

// Example: in "main: 10,20,300,200", after "main: ", the fields read 10, 20, 300 and 200. If
// `after` is missing, or reading stops early, the fields not read stay zero.
Rect rectAt(const std::string& text, const std::string& after) {
  Rect r;
  const std::size_t at = text.find(after);
  if (at == std::string::npos) return r;
  std::istringstream in(text.substr(at + after.size()));
  char comma = 0;
  in >> r.left >> comma >> r.top >> comma >> r.width >> comma >> r.height;
  return r;
}

void WineWindow::SetUp() {
  if (kGuiExe.empty() || !fs::exists(kGuiExe)) {
    GTEST_SKIP() << "zorvik-updater.exe was not built: cross-build it (cmake --build build-win --target "
                    "zorvik-updater zorvik-window-pilot) and configure this build with "
                    "-DZORVIK_WINDOWS_GUI_EXE=<build-win>/apps/windows/zorvik-updater.exe";
  }
  if (!fs::exists(kPilotExe))
    GTEST_SKIP() << "the pilot " << kPilotExe << " was not built (target zorvik-window-pilot)";
  if (kXvfb.empty()) GTEST_SKIP() << "Xvfb is not installed: apt-get install xvfb (scripts/setup.sh does)";
  std::string why;
  display_ = VirtualDisplay::start(kXvfb, why);
  if (!display_) GTEST_SKIP() << why;
  // After the session's set-up, which keeps the command-line tests away
  // from any display: the window's programs need this one.
  setenv("DISPLAY", display_->name().c_str(), 1);
  // Clears any service-mode value left in the prefix so that each test starts without it.
  setServiceMode(false);
}

void WineWindow::TearDown() {
  // Only undone when a test switched service mode on.
  if (serviceMode_) setServiceMode(false);
  convertScreenshots();
}

void WineWindow::startLogger(const sim::LoggerConfig& config) {
  logger_ = std::make_unique<sim::SimulatedLogger>(config);
  if (!logger_->start()) GTEST_SKIP() << "no pseudo-terminal available";
  // The pseudo-terminal becomes COM5, and the VCP entry added next makes the port box list it as a
  // logger port.
  wine_.mapPort("COM5", logger_->devicePath());
  // The port is a logger's, as the port box lists them.
  const RunResult added =
      wine_.run({"reg", "add", kSerialMap, "/v", "\\Device\\VCP0", "/t", "REG_SZ", "/d", "COM5", "/f"});
  ASSERT_EQ(added.status, 0) << added.out << added.err;
}

void WineWindow::setServiceMode(bool on) {
  serviceMode_ = on;
  if (on) {
    const RunResult added =
        wine_.run({"reg", "add", kServiceKey, "/v", "intern", "/t", "REG_DWORD", "/d", "7406", "/f"});
    ASSERT_EQ(added.status, 0) << added.out << added.err;
  } else {
    wine_.run({"reg", "delete", kServiceKey, "/f"});  // fails when there is none: that is the point
  }
}

Transcript WineWindow::pilot(const std::vector<std::string>& commands, std::chrono::seconds limit) {
  // explorer's /desktop option runs the pilot inside the fixed-size virtual desktop; the pilot
  // gets the updater's Windows path, and the commands follow.
  std::vector<std::string> arguments{"explorer", kDesktop, kPilotExe, "--updater", windowsPath(kGuiExe)};
  arguments.insert(arguments.end(), commands.begin(), commands.end());
  return transcriptOf(wine_.run(arguments, limit));
}

Child WineWindow::startPilot(const std::vector<std::string>& commands) {
  std::vector<std::string> arguments{"explorer", kDesktop, kPilotExe, "--updater", windowsPath(kGuiExe)};
  arguments.insert(arguments.end(), commands.begin(), commands.end());
  return wine_.start(arguments);
}

Transcript WineWindow::transcriptOf(const RunResult& result) {
  Transcript t;
  t.status = result.status;
  // raw keeps both streams for failure messages, while only stdout is split into lines, each with
  // its trailing CR removed.
  t.raw = result.out + result.err;
  std::istringstream in(result.out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    t.lines.push_back(line);
  }
  return t;
}

std::string WineWindow::localAppData() {
  const RunResult echoed = wine_.run({"cmd", "/c", "echo", "%LOCALAPPDATA%"});
  std::string path = echoed.out;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r' || path.back() == ' ')) path.pop_back();
  return path;
}

std::vector<std::string> WineWindow::screenshotCommands(const std::string& name) {
  const char* dir = std::getenv("ZORVIK_WINDOWS_SCREENSHOT_DIR");
  // Without the variable there are no shot commands and nothing to convert.
  if (!dir || !*dir) return {};
  const fs::path bmp = fs::path(ZORVIK_WINE_OUTPUT_DIR) / ("windows-" + name + ".bmp");
  // The BMP goes to the Wine output directory, and the map remembers the PNG destination for
  // convertScreenshots.
  screenshots_[bmp.string()] = (fs::path(dir) / ("windows-" + name + ".png")).string();
  return {"shot " + windowsPath(bmp.string())};
}

void WineWindow::convertScreenshots() {
  // Without Qt, each recorded picture is reported as a test failure.
  for (const auto& [bmp, png] : screenshots_) {
#ifdef ZORVIK_HAVE_QT_GUI
    QImage image;
    EXPECT_TRUE(image.load(QString::fromStdString(bmp), "BMP")) << "no picture in " << bmp;
    EXPECT_TRUE(image.save(QString::fromStdString(png), "PNG")) << "cannot write " << png;
#else
    ADD_FAILURE() << "pictures need Qt 6 (QImage) to be written as PNG; " << bmp << " stays a BMP file";
#endif
  }
  // Cleared so that a second call does not convert the same pictures again.
  screenshots_.clear();
}

}  // namespace zorvik::wine
