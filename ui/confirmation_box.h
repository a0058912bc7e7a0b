// Private to its library.
// The confirmation box as a Qt message box, for the main and the station
// window alike (ui_model/confirmation.h says what it shows).
#pragma once

#include "ui_model/confirmation.h"

class QWidget;

namespace zorvik::ui {

// Modal; true only when the user answers "Yes".
bool askConfirmation(QWidget* parent, const ui_model::ConfirmationBox& box);

}  // namespace zorvik::ui
