/*
 * Without libpq no forwarder starts: start always returns null.
 */
#include "ui/window_central.h"

namespace zorvik::ui {

std::unique_ptr<WindowCentral> WindowCentral::start(const std::string&) { return nullptr; }

}  // namespace zorvik::ui
