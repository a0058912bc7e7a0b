// What "Check port" shows while its checks run, before their findings.
#pragma once

#include <string>

namespace zorvik::ui_model {

inline std::string checkingText(const std::string& port) { return "Checking " + port + " ..."; }

}  // namespace zorvik::ui_model
