// Starting the updater, finding its windows and reading their texts.
#include "tests/wine/pilot/pilot.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "apps/windows/control_ids.h"

namespace zorvik::pilot {

using std::chrono::milliseconds;

namespace {
// Poll interval while waiting for a window to show or to go.
constexpr milliseconds kPoll{50};
constexpr milliseconds kLaunchPoll{2};  // fine enough for the start-up figure
// Launch's limit for the main window to become visible.
constexpr milliseconds kStartLimit{60000};
// Per-message timeout for messages sent to the updater; SMTO_ABORTIFHUNG returns early when the
// target thread is hung.
constexpr UINT kReplyLimitMs = 5000;

// Criteria and result for one EnumWindows pass: the first window that meets every set criterion.
struct Search {
  DWORD process;
  const wchar_t* className;  // null: any
  const wchar_t* caption;    // null: any
  bool visibleOnly;
  HWND found;
};

// Returning FALSE stops the enumeration at the first match. The buffer is reused for the class
// name and then the caption, and names longer than 255 characters are cut, so they never equal a
// longer wanted text.
BOOL CALLBACK match(HWND window, LPARAM lParam) {
  auto* search = reinterpret_cast<Search*>(lParam);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process) return TRUE;
  if (search->visibleOnly && !IsWindowVisible(window)) return TRUE;
  wchar_t text[256] = {};
  if (search->className) {
    GetClassNameW(window, text, 256);
    if (wcscmp(text, search->className) != 0) return TRUE;
  }
  if (search->caption) {
    // InternalGetWindowText does not send WM_GETTEXT, so a hung updater cannot block the search.
    InternalGetWindowText(window, text, 256);
    if (wcscmp(text, search->caption) != 0) return TRUE;
  }
  search->found = window;
  return FALSE;
}

// Returns null when no window matched.
HWND topLevel(DWORD process, const wchar_t* className, const wchar_t* caption, bool visibleOnly) {
  Search search{process, className, caption, visibleOnly, nullptr};
  EnumWindows(match, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

// Two passes: the first measures the UTF-8 length and the second fills the buffer. Empty input
// returns early, because a zero-length input makes the call fail.
std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring fromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The output goes to stdout one observation per line; the fixture's transcriptOf splits on these
// lines. Example: "a\r\nb" is printed as a\nb with a literal backslash-n, followed by a real
// newline.
void say(const std::string& line) {
  // Line breaks inside a text are shown as "\n", so that one observation
  // stays one line.
  std::string out;
  for (const char c : line) {
    if (c == '\r') continue;
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  }
  out += '\n';
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// Only the handle is closed; a running updater is not stopped.
Pilot::~Pilot() {
  if (process_) CloseHandle(process_);
}

void Pilot::launch(const std::wstring& arguments) {
  // The path is quoted so that spaces in it stay one argument; the buffer is passed through data()
  // because CreateProcessW may write into the command line.
  std::wstring commandLine = L"\"" + updater_ + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const auto started = std::chrono::steady_clock::now();
  if (!CreateProcessW(updater_.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    throw Failure("cannot start " + utf8(updater_) + " (error " + std::to_string(GetLastError()) + ")");
  }
  // The thread handle is not needed; the process handle is kept for waits and for the exit code.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  processId_ = info.dwProcessId;
  const auto until = std::chrono::steady_clock::now() + kStartLimit;
  // Polls every 2 ms for a visible window of the main class, failing early if the process has
  // already ended.
  while (!(main_ = topLevel(processId_, win::kMainWindowClass, nullptr, true))) {
    if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) throw Failure("the updater ended before its window showed");
    if (std::chrono::steady_clock::now() > until) throw Failure("the updater's main window never showed");
    std::this_thread::sleep_for(kLaunchPoll);
  }
  const auto shown = std::chrono::steady_clock::now();
  thread_ = GetWindowThreadProcessId(main_, nullptr);
  // Lets the updater finish its start-up messages, for up to 10 s, before any command runs; the
  // reported time is taken before this wait.
  WaitForInputIdle(process_, 10000);
  // For the start-up figure of BENCHMARKS.md; no test judges it.
  say("launched: window shown after " +
      std::to_string(std::chrono::duration_cast<milliseconds>(shown - started).count()) + " ms");
}

// False before any launch (null handle) and once the process has ended.
bool Pilot::running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

// Exit code 99 marks a forced end; the wait lasts at most 10 s.
void Pilot::terminate() {
  if (!running()) return;
  TerminateProcess(process_, 99);
  WaitForSingleObject(process_, 10000);
}

// Throws when the limit passes and otherwise returns the updater's exit code.
DWORD Pilot::waitForExit(milliseconds limit) {
  if (!process_) throw Failure("no updater was started");
  if (WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    throw Failure("the updater is still running");
  }
  DWORD status = 0;
  GetExitCodeProcess(process_, &status);
  return status;
}

// The status bar is a direct child of the main window; every other role is looked up in
// kPanelControls and found inside the panel. An unknown role gives nullptr and is left to the
// caller.
HWND Pilot::control(std::string_view role) const {
  if (!main_) throw Failure("no updater window");
  if (role == session::roles::kStatusBar) return GetDlgItem(main_, win::kIdStatusBar);
  for (const win::ControlRole& c : win::kPanelControls) {
    if (role == c.role) return GetDlgItem(GetDlgItem(main_, win::kIdPanel), c.id);
  }
  return nullptr;
}

// The report window is searched even while hidden.
HWND Pilot::reportView() const {
  const HWND report = topLevel(processId_, win::kReportWindowClass, nullptr, false);
  if (!report) throw Failure("no report window");
  return GetDlgItem(report, win::kIdReportView);
}

// The task-bar button belongs to the main window's owner, so that window's text is what the task
// bar shows.
HWND Pilot::taskbarWindow() const {
  const HWND owner = GetWindow(main_, GW_OWNER);
  if (!owner) throw Failure("the main window has no owner for the task-bar button");
  return owner;
}

HWND Pilot::findWindow(const std::wstring& caption) const {
  return topLevel(processId_, nullptr, caption.c_str(), true);
}

HWND Pilot::waitForWindow(const std::wstring& caption, milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const HWND window = findWindow(caption)) {
      // Its controls are made while it is created; give it the moment to draw.
      WaitForInputIdle(process_, 2000);
      return window;
    }
    // Exit is checked before the deadline, so an updater that ended gives the clearer message.
    if (!running()) throw Failure("the updater ended while waiting for \"" + utf8(caption) + "\"");
    if (std::chrono::steady_clock::now() > until) throw Failure("no window \"" + utf8(caption) + "\" showed");
    std::this_thread::sleep_for(kPoll);
  }
}

// Returns as soon as the window is destroyed or merely hidden.
void Pilot::waitUntilGone(HWND window, milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (IsWindow(window) && IsWindowVisible(window)) {
    if (std::chrono::steady_clock::now() > until) throw Failure("a window stayed open");
    std::this_thread::sleep_for(kPoll);
  }
}

// Two timed messages: first the length, then the text, into a buffer with room for the terminator.
// The resize to the copied count drops the terminator. If the second message fails, copied stays 0
// and the result is empty.
std::wstring Pilot::text(HWND window) const {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kReplyLimitMs, &length)) {
    throw Failure("the updater does not answer");
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                      kReplyLimitMs, &copied);
  text.resize(copied);
  return text;
}

// The station window's controls: "stationNotice", "stationCounters",
// "stationResultsFile", and a tile's part as "tileN.PART" (N from 0 in the
// order the tiles were made; PART port, details, state, result or text).
HWND Pilot::stationControl(std::string_view name) const {
  // No station window yet gives nullptr, and the caller turns that into an empty text.
  const HWND station = findWindow(win::kStationCaption);
  if (!station) return nullptr;
  if (name == "stationNotice") return GetDlgItem(station, win::kIdStationNotice);
  if (name == "stationCounters") return GetDlgItem(station, win::kIdStationCounters);
  if (name == "stationResultsFile") return GetDlgItem(station, win::kIdStationResultsFile);
  if (name.rfind("tile", 0) != 0) return nullptr;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return nullptr;
  // Example: "tile2.state" gives tile 2 and id kIdStationTiles + 2 * kStationTileIds + kTileState.
  // atoi returns 0 for non-digits, so "tilex.port" addresses tile 0.
  const int tile = std::atoi(std::string(name.substr(4, dot - 4)).c_str());
  const std::string_view part = name.substr(dot + 1);
  int offset = -1;
  if (part == "port") offset = win::kTileFrame;
  else if (part == "details") offset = win::kTileDetails;
  else if (part == "state") offset = win::kTileState;
  else if (part == "result") offset = win::kTileResult;
  else if (part == "text") offset = win::kTileText;
  // An unknown part yields nullptr.
  if (offset < 0) return nullptr;
  return GetDlgItem(station, win::kIdStationTiles + tile * win::kStationTileIds + offset);
}

std::wstring Pilot::roleText(std::string_view role) const {
  namespace roles = session::roles;
  HWND window = nullptr;
  if (role.rfind("station", 0) == 0 || role.rfind("tile", 0) == 0) {
    // A tile is made when its port's first logger comes: none yet shows nothing.
    window = stationControl(role);
    if (!window) return {};
  } else if (role == roles::kMainWindow) window = main_;
  else if (role == roles::kTaskbarWindow) window = taskbarWindow();
  else if (role == roles::kReportView) window = reportView();
  else if (role == roles::kMessageText) window = GetDlgItem(findWindow(win::kMessageCaption), win::kIdMessageText);
  else if (role == roles::kFindingsText) window = GetDlgItem(findWindow(win::kCheckPortCaption), win::kIdFindingsText);
  else window = control(role);
  // Roles other than station and tile roles must resolve to a window, or the command fails.
  if (!window) throw Failure("nothing of the role " + std::string(role));
  return text(window);
}

// A timed-out message leaves the position at 0.
int Pilot::progressPosition() const {
  DWORD_PTR position = 0;
  SendMessageTimeoutW(control(session::roles::kProgressBar), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kReplyLimitMs,
                      &position);
  return static_cast<int>(position);
}

}  // namespace zorvik::pilot
