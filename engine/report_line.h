// A line of the report as every front end writes it: the local time of day,
// an arrow, the text.
#pragma once

#include <ctime>
#include <string>

namespace zorvik::engine {

// "hh-nn-ss -> text" with the given local time.
std::string reportLine(const std::tm& localTime, const std::string& text);
std::string reportLineNow(const std::string& text);

}  // namespace zorvik::engine
