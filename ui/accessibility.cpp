#include "ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>

#include "engine/event_texts.h"
#include "session/widget_roles.h"
#include "ui/message_window.h"
#include "ui/station_window.h"
#include "ui/window_language.h"

namespace zorvik::ui {

namespace {

// The final message: its caption is "Information" whatever it says, so the
// kind it is comes from its icon, and its text is what the alert reads out.
class MessageAccessible final : public QAccessibleWidget {
 public:
  explicit MessageAccessible(MessageWindow* window) : QAccessibleWidget(window, QAccessible::AlertMessage) {}

  QString text(QAccessible::Text t) const override {
    const auto* window = static_cast<const MessageWindow*>(widget());
    if (t == QAccessible::Name)
      return windowText(window->icon() == session::MessageIcon::Warning ? "Warning" : "Information");
    if (t == QAccessible::Description) return window->text();
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object) {
  if (auto* message = dynamic_cast<MessageWindow*>(object)) return new MessageAccessible(message);
  // A plain QWidget would be a client area without a window around it.
  if (auto* station = qobject_cast<StationWindow*>(object)) return new QAccessibleWidget(station, QAccessible::Window);
  if (auto* tile = qobject_cast<StationTile*>(object)) return new QAccessibleWidget(tile, QAccessible::Grouping);
  auto* label = qobject_cast<QLabel*>(object);
  if (label && label->objectName() == QLatin1String(session::roles::station::kLastResultLabel)) {
    return new QAccessibleWidget(label, QAccessible::StatusBar);
  }
  return nullptr;
}

}  // namespace

void nameApplication() {
  // The window's caption; the settings do not depend on it (their place is
  // fixed on its own). The display name stays unset: Qt would add it to
  // every window's caption.
  QCoreApplication::setApplicationName(engine::kAppTitle);
}

void installAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(interfaceFor);
    return true;
  }();
  (void)installed;
}

void announce(QWidget* status, const QString& text) {
  // Said again even when the same result comes twice in a row.
  if (status->accessibleDescription() == text) status->setAccessibleDescription(QString());
  status->setAccessibleDescription(text);
}

}  // namespace zorvik::ui
