#include "ui/confirmation_box.h"
#include "ui/window_language.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace zorvik::ui {

bool askConfirmation(QWidget* parent, const ui_model::ConfirmationBox& box) {
  QMessageBox dialog(QMessageBox::Question, windowText(ui_model::kConfirmCaption),
                     shownText(ui_model::questionLines(box, "\n")), QMessageBox::NoButton, parent);
  dialog.setTextFormat(Qt::PlainText);
  // What the answer is about, under the question as a message box puts it;
  // its label would take markup on its own.
  dialog.setInformativeText(QString::fromStdString(box.detail));
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    if (!box.detail.empty() && label->text() == dialog.informativeText()) label->setTextFormat(Qt::PlainText);
  }
  QPushButton* yes = dialog.addButton(windowText(ui_model::kYesButton), QMessageBox::YesRole);
  QPushButton* no = dialog.addButton(windowText(ui_model::kNoButton), QMessageBox::NoRole);
  dialog.setDefaultButton(box.defaultAnswer == ui_model::Answer::Yes ? yes : no);
  dialog.setEscapeButton(no);
  dialog.exec();
  return dialog.clickedButton() == yes;
}

}  // namespace zorvik::ui
