// Private to its library.
// One line that says how far the site's central history is behind ("central
// history: 3 waiting (cannot connect)"), looked at every second and hidden
// while nothing waits.
#pragma once

#include <QLabel>

#include "ui/window_history.h"

namespace zorvik::ui {

inline constexpr char kCentralStatusLabel[] = "centralHistoryStatus";

// The label, a child of `parent`; `history` must outlive it.
QLabel* centralStatusLabel(QWidget* parent, const WindowHistory& history);

}  // namespace zorvik::ui
