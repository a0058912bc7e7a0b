/*
 * Builds a modal message dialog with an icon, wrapped, selectable plain text and an OK button at
 * the right, and sizes and places it against the main window's outer rectangle. showMessage sets
 * the icon and text, calls place to take the width from the main window and the height from the
 * wrapped text, then focuses OK and blocks in exec until OK accepts. place can also be called
 * alone. It relies on the icon label, text label and panel height that the constructor sets up, so
 * it must only run after construction. Each showing raises an accessibility alert.
 */
#include "ui/message_window.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "session/widget_roles.h"
#include "ui/accessibility.h"
#include "ui/window_geometry.h"
#include "ui/window_language.h"
#include "ui_model/window_design.h"

namespace zorvik::ui {

namespace roles = session::roles;

namespace design = ui_model::message_window;

namespace {
using design::kButtonWidth;
using design::kClientHeight;
using design::kClientWidth;
using design::kInset;
using design::kMargin;
using design::kPanelHeight;
using design::kTextMargin;
}  // namespace

// The window flags leave a title bar with no title-bar buttons.
MessageWindow::MessageWindow(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(roles::kMessageWindow);
  installAccessibility();
  setWindowTitle(windowText(design::kCaption));
  setFont(designedFont(design::kFont));
  setModal(true);

  iconLabel_ = new QLabel(this);
  iconLabel_->setObjectName(roles::kMessageIcon);
  iconLabel_->setAlignment(Qt::AlignTop);
  // Wrapped, and selectable: a cause and fix may be copied into a request for help.
  messageText_ = new QLabel(this);
  messageText_->setObjectName(roles::kMessageText);
  // Plain text, so angle brackets or markup in a message are shown as written rather than
  // interpreted.
  messageText_->setTextFormat(Qt::PlainText);
  messageText_->setWordWrap(true);
  messageText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  messageText_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // The label's width follows the window rather than its longest line, so the width chosen in
  // place decides where the text wraps.
  messageText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
  auto* body = new QHBoxLayout;
  body->setContentsMargins(kTextMargin, kTextMargin, kTextMargin, 0);
  body->setSpacing(kTextMargin);
  body->addWidget(iconLabel_);
  body->addWidget(messageText_, 1);

  QWidget* panel = panel_ = new QWidget(this);
  panel->setObjectName(roles::kButtonPanel);
  okButton_ = new QPushButton(windowText("OK"), panel);
  okButton_->setObjectName(roles::kOkButton);
  // As designed, or as large as a larger font needs.
  okButton_->setFixedWidth(std::max(kButtonWidth, okButton_->sizeHint().width()));
  // Example: with a button hint of 30 and a kMargin of 8, the panel needs 46 and takes that over
  // any smaller kPanelHeight.
  panel->setFixedHeight(std::max(kPanelHeight, okButton_->sizeHint().height() + 2 * kMargin));
  // Enter presses OK.
  okButton_->setDefault(true);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->setContentsMargins(kMargin, kMargin, kTextMargin, kMargin);
  panelLayout->addStretch();
  panelLayout->addWidget(okButton_);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kMargin);
  layout->addLayout(body, 1);
  layout->addWidget(panel);
  // No minimum or fixed size from the layout, so the resize calls in the constructor and in place
  // set the exact size.
  layout->setSizeConstraint(QLayout::SetNoConstraint);
  resize(kClientWidth, kClientHeight);
}

void MessageWindow::place(int x, int y, int w, int h) {
  const QSize extent = frameExtent(this, parentWidget());
  // The main window's outer width, less an inset on each side and this dialog's own frame, so the
  // framed dialog sits inset within it.
  const int width = w - 2 * kInset - extent.width();
  // As designed, unless the text needs more room: then the window grows
  // upwards, its bottom edge staying where the rule puts it.
  const int iconRoom = iconLabel_->sizeHint().width() + kTextMargin;
  // The text's own width is what is left after the margins on both sides and the icon with its
  // gap; max(1, …) keeps it positive on a very narrow main window.
  const int textHeight = messageText_->heightForWidth(std::max(1, width - 2 * kTextMargin - iconRoom));
  // Top margin, wrapped text, layout spacing and the panel; the designed height is the floor.
  const int height = std::max(kClientHeight, kTextMargin + textHeight + kMargin + panel_->height());
  resize(width, height);
  // The frame's bottom edge lands kInset above the main window's bottom, so a taller dialog moves
  // its top upwards.
  placeFrame(this, x + kInset, y + h - (height + extent.height()) - kInset);
}

void MessageWindow::showMessage(const QString& message, session::MessageIcon icon, int x, int y, int w, int h) {
  icon_ = icon;
  const QStyle::StandardPixmap pixmap =
      icon == session::MessageIcon::Warning ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
  // The style's message-box icon size, so the icon matches the platform's own dialogs.
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  iconLabel_->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(size, size));
  iconLabel_->setAccessibleName(windowText(icon == session::MessageIcon::Warning ? "Warning" : "Information"));
  messageText_->setText(message);
  place(x, y, w, h);
  // Focus is set before exec, so the keyboard is on OK from the start.
  okButton_->setFocus();
  // Runs a local event loop and returns once OK accepts.
  exec();
}

void MessageWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Sent after the base class has shown the window, so the alert refers to a visible dialog.
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
}

QString MessageWindow::text() const { return messageText_->text(); }

}  // namespace zorvik::ui
