// What an ended update says about the logger beyond its error text: where
// it is left (a logger in its bootloader does not measure, and one whose
// flash was erased has no working firmware), and the cause and fix of the
// outcomes that only the run's findings can explain. Every front end words
// these through here.
#pragma once

#include <cstdint>
#include <string>

#include "engine/events.h"
#include "engine/failure_explanation.h"

namespace zorvik::engine {

// True when a logger in this state does not run its application.
bool leftInBootloader(LoggerState state);

// The line said after the final text when the logger is left in its
// bootloader; empty otherwise.
std::string loggerStateText(LoggerState state);

// The short form for a result column or a station tile ("left in bootloader").
constexpr const char* kLeftInBootloader = "left in bootloader";

// Cause and fix of an update that ended with `outcome`, where the summary
// tells them (no image fits the logger's hardware; another logger took the
// place of this one); empty otherwise.
Explanation outcomeExplanation(std::int32_t outcome, const RunSummary& summary, const std::string& port);

}  // namespace zorvik::engine
