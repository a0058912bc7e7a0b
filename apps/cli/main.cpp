/*
 * Reads the arguments as UTF-8, asks which standard streams are terminals, installs the interrupt
 * handler and passes all of it to runCli.
 */
#include <iostream>
#include <string>
#include <vector>

#include "apps/cli/cli.h"
#include "apps/cli/console.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = zorvik::cli::utf8Arguments(argc, argv);
  zorvik::cli::CliIo io{std::cout, std::cerr, std::cin, zorvik::cli::stdinIsTerminal(),
                        zorvik::cli::stderrIsTerminal()};
  io.outShowsColour = zorvik::cli::stdoutShowsColour();
  zorvik::cli::installInterruptHandler(io.interrupt.signalFlag());
  // Read only after installing, which makes the pipe.
  io.interruptFd = zorvik::cli::interruptWakeFd();
  // With no pipe (-1) this answers true without waiting.
  io.answerOrInterrupt = [fd = io.interruptFd] { return zorvik::cli::inputBeforeInterrupt(0, fd); };
  return zorvik::cli::runCli(arguments, io);
}
