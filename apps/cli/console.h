// What the command line needs from the console, one file per platform:
// Ctrl-C handling and whether the standard streams are a terminal.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace zorvik::cli {

// The program's arguments after its own name, as UTF-8 (on Windows read
// from the system's UTF-16 command line, not from argv's code page), and
// the console set to show the UTF-8 the program writes.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// First Ctrl-C (or SIGTERM, SIGHUP) acts as "Cancel": `cancel` is set, every
// run ends with error 20 at its next exchange and releases its port. Only a
// second Ctrl-C typed on the terminal a second or more after the first quits
// at once (status 130, the ports' exclusive mode cleared); any other signal
// after the first, the duplicates a tool sends to the process and its group
// among them, changes nothing. A closed output pipe is ignored (POSIX: no
// SIGPIPE). `cancel` must outlive the program's runs.
void installInterruptHandler(std::atomic<bool>& cancel);

// A descriptor that becomes readable on the first interrupt; -1 where there
// is none.
int interruptWakeFd();

// Waits until standard input has something to read; false when the
// interrupt (interruptWakeFd) came first. A handler that lets a held write
// go on also lets a read go on, so a question waits here, not in the read.
// Windows, or either descriptor < 0: true at once, the read then waits.
bool inputBeforeInterrupt(int inFd, int interruptFd);

// True when the confirmation question can be asked on standard input.
bool stdinIsTerminal();

// True when standard error is a terminal that understands the progress bar's
// carriage return and erase-line control.
bool stderrIsTerminal();

// False when standard output is known not to show colour sequences as
// colours. Windows: true only for a console that processes them (the mode
// is turned on here where the console has it). POSIX: true for a terminal,
// whose type (TERM) then decides.
bool stdoutShowsColour();

}  // namespace zorvik::cli
