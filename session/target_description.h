// What an update is about to overwrite, said before the user is asked (on
// the command line and in both windows alike): the logger on a port as it
// tells itself without leaving its application.
#pragma once

#include <string>

#include "engine/failure_explanation.h"
#include "engine/logger_identity.h"
#include "images/catalogue.h"

namespace zorvik::session {

// "/dev/ttyUSB0: ZorvikB, serial number 100200, version 6.14 -> the newest
// image its hardware takes, at most 6.26". Which image fits the logger's
// platform and print only its bootloader tells, after the question: the
// newest version for its class is named as a bound only (an image file's
// version as it is). A logger that sits in its bootloader is said to
// be so; one that did not answer is said to give no answer, with `why` (the
// cause found, such as another program holding the port; the plain words for
// its failure when empty); a port name left blank means nothing could be asked.
std::string describeTarget(const std::string& port, const engine::LoggerIdentity& id, const images::ImageSource& images,
                           const engine::Explanation& why = {});

// Nothing but white space in the port box (blanks, tabs, a line break
// pasted with a name): there is no logger to ask.
bool portLeftBlank(const std::string& port);

}  // namespace zorvik::session
