#include <windows.h>

#include <atomic>

#include "apps/cli/console.h"
#include "text/wide_text.h"

namespace zorvik::cli {

std::vector<std::string> utf8Arguments(int, char**) {
  // Only a console has a code page for what is written to it; a file or a
  // pipe gets the UTF-8 bytes as they are.
  SetConsoleOutputCP(CP_UTF8);
  return text::programArguments();
}
namespace {

std::atomic<int> interrupts{0};
std::atomic<ULONGLONG> firstInterruptMs{0};
// A person who presses Ctrl-C again after this long has seen the first one
// do too little; a second event sooner is the same request twice.
constexpr ULONGLONG kQuitAfterMs = 1000;
// Set once at start-up, before the handler can run.
std::atomic<std::atomic<bool>*> cancelFlag{nullptr};

// Runs on a thread the system creates for the event. A second interrupt a
// second or more after the first ends the process without running exit
// handlers, like _exit on POSIX: the worker may hold the C runtime's locks,
// and the system closes the port.
BOOL WINAPI onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (interrupts.fetch_add(1) == 0) {
    firstInterruptMs = GetTickCount64();
    if (std::atomic<bool>* flag = cancelFlag.load()) flag->store(true);
    return TRUE;
  }
  if (GetTickCount64() - firstInterruptMs.load() >= kQuitAfterMs) TerminateProcess(GetCurrentProcess(), 130);
  return TRUE;
}

// _isatty is true for every character device, the NUL device included;
// only a console answers GetConsoleMode.
bool isConsole(DWORD stdHandle, DWORD& mode) {
  const HANDLE handle = GetStdHandle(stdHandle);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != FALSE;
}

}  // namespace

void installInterruptHandler(std::atomic<bool>& cancel) {
  cancelFlag = &cancel;
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

// The station, the only loop that waits on descriptors, is not built for Windows.
int interruptWakeFd() { return -1; }

// Ctrl-C ends the console's read by itself.
bool inputBeforeInterrupt(int, int) { return true; }

bool stdinIsTerminal() {
  DWORD mode = 0;
  return isConsole(STD_INPUT_HANDLE, mode);
}

namespace {

// Whether the console really processes the sequences: some take the mode
// and read it back, yet still show the sequences as text. A colour reset,
// which moves nothing where it is processed, is written and the cursor
// compared; where it moved, the text is wiped and the cursor put back.
bool processesSequences(HANDLE handle) {
  CONSOLE_SCREEN_BUFFER_INFO before{};
  if (GetConsoleScreenBufferInfo(handle, &before) == FALSE) return false;
  static constexpr char kProbe[] = "\033[0m";
  DWORD written = 0;
  if (WriteConsoleA(handle, kProbe, sizeof kProbe - 1, &written, nullptr) == FALSE) return false;
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (GetConsoleScreenBufferInfo(handle, &after) == FALSE) return false;
  const bool moved =
      after.dwCursorPosition.X != before.dwCursorPosition.X || after.dwCursorPosition.Y != before.dwCursorPosition.Y;
  if (moved) {
    DWORD cleared = 0;
    FillConsoleOutputCharacterA(handle, ' ', written, before.dwCursorPosition, &cleared);
    SetConsoleCursorPosition(handle, before.dwCursorPosition);
  }
  return !moved;
}

// Turns on the console's virtual-terminal processing for one standard
// stream: true when the stream is a console that processes the sequences
// now. A file, a pipe or the NUL device is no console, and a console older
// than the mode refuses it; everywhere else than a processing console the
// output stays plain lines.
bool virtualTerminal(DWORD stdHandle) {
  DWORD mode = 0;
  if (!isConsole(stdHandle, mode)) return false;
  const HANDLE handle = GetStdHandle(stdHandle);
  if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
      SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == FALSE) {
    return false;
  }
  return processesSequences(handle);
}

}  // namespace

// The progress bar erases and rewrites its lines with VT sequences.
bool stderrIsTerminal() { return virtualTerminal(STD_ERROR_HANDLE); }

// The final line's colour goes to standard output.
bool stdoutShowsColour() { return virtualTerminal(STD_OUTPUT_HANDLE); }

}  // namespace zorvik::cli
