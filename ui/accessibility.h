// What a screen reader is told about the windows beyond what Qt's own
// widgets say: the final message is an alert that names its kind and
// carries its text, the station view is a window with one group per tile,
// and its line of the last result is a status that is spoken as it changes.
#pragma once

#include <QString>

class QWidget;

namespace zorvik::ui {

// The program's name as assistive technology announces it.
void nameApplication();

// Makes the interfaces above known to Qt; once per program, further calls
// do nothing. Every window that needs them calls it as it is made.
void installAccessibility();

// A status that changed: spoken without interrupting what is being read
// (a description change on a status object; this Qt has no announcement).
void announce(QWidget* status, const QString& text);

}  // namespace zorvik::ui
