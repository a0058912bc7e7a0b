/*
 * Builds a hidden label that a one-second timer refreshes from the history's central status line.
 */
#include "ui/central_status.h"

#include <QTimer>

namespace zorvik::ui {

QLabel* centralStatusLabel(QWidget* parent, const WindowHistory& history) {
  auto* label = new QLabel(parent);
  label->setObjectName(kCentralStatusLabel);
  label->setVisible(false);
  // The timer dies with its label, and nothing shows before its first tick, one second in.
  auto* timer = new QTimer(label);
  const auto look = [label, &history] {
    const QString line = QString::fromStdString(history.centralStatus());
    label->setText(line);
    label->setVisible(!line.isEmpty());
  };
  QObject::connect(timer, &QTimer::timeout, label, look);
  timer->start(1000);
  return label;
}

}  // namespace zorvik::ui
