#include "ui/update_event.h"

#include <QCoreApplication>

namespace zorvik::ui {

QEvent::Type UpdateEvent::type() {
  // Registered once; Qt hands out the same number for the program's life.
  static const QEvent::Type registered = static_cast<QEvent::Type>(QEvent::registerEventType());
  return registered;
}

void EventTarget::post(engine::RunEvent event) {
  // The window cannot go away while the event is queued, and Qt drops
  // queued events of a destroyed receiver.
  receiver_.post([&event](QObject* receiver) {
    QCoreApplication::postEvent(receiver, new UpdateEvent(std::move(event)));
    return true;
  });
}

void QtEventSink::post(engine::RunEvent event) noexcept {
  try {
    target_->post(std::move(event));
  } catch (...) {
    // Out of memory for one event: nothing sensible is left to tell anyone.
  }
}

}  // namespace zorvik::ui
