// A window as a screen reader finds it, read through Qt's accessibility
// interfaces (what the platform bridge hands on), and the accessibility
// events the windows send, recorded as they come.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <vector>

namespace zorvik::testing {

struct AccessibleNode {
  QAccessible::Role role;
  QString name;
  QString description;
  bool invisible;
  QPointer<QObject> object;
};

// The window and everything below it, depth first.
inline void collectAccessible(QAccessibleInterface* iface, std::vector<AccessibleNode>& nodes, int depth = 0) {
  if (!iface || !iface->isValid() || depth > 40) return;
  nodes.push_back({iface->role(), iface->text(QAccessible::Name), iface->text(QAccessible::Description),
                   iface->state().invisible != 0, iface->object()});
  for (int i = 0; i < iface->childCount(); ++i) collectAccessible(iface->child(i), nodes, depth + 1);
}

inline std::vector<AccessibleNode> accessibleTree(QObject* window) {
  std::vector<AccessibleNode> nodes;
  collectAccessible(QAccessible::queryAccessibleInterface(window), nodes);
  return nodes;
}

// What a person operates or reads a value from: each must say what it is.
inline bool isControl(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::ProgressBar:
    case QAccessible::MenuBar:
    case QAccessible::MenuItem:
    case QAccessible::Slider:
    case QAccessible::PageTab:
      return true;
    default:
      return false;
  }
}

// The visible controls without a name, by object name (or class).
inline QStringList unnamedControls(const std::vector<AccessibleNode>& nodes) {
  QStringList unnamed;
  for (const AccessibleNode& n : nodes) {
    if (!isControl(n.role) || n.invisible || !n.name.trimmed().isEmpty()) continue;
    const QObject* o = n.object.data();
    unnamed << (o ? (o->objectName().isEmpty() ? QString(o->metaObject()->className()) : o->objectName())
                  : QString("role %1").arg(n.role));
  }
  return unnamed;
}

inline const AccessibleNode* nodeOf(const std::vector<AccessibleNode>& nodes, const QObject* object) {
  for (const AccessibleNode& n : nodes)
    if (n.object == object) return &n;
  return nullptr;
}

// Whether this run must have the platform's bridge to the accessibility bus
// (tests/ui/with_accessibility_bus.sh says so); elsewhere its tests skip.
inline bool accessibilityRequired() { return qEnvironmentVariableIsSet("ZORVIK_ACCESSIBILITY_BUS"); }

// Records every accessibility event while it lives; one at a time.
class AccessibleEvents {
 public:
  struct Seen {
    QAccessible::Event type;
    QPointer<QObject> object;
    QString name;         // of the object as the event came
    QString description;  // likewise
  };

  AccessibleEvents() {
    current() = this;
    previous_ = QAccessible::installUpdateHandler(&AccessibleEvents::record);
    QAccessible::setActive(true);
  }
  ~AccessibleEvents() {
    QAccessible::installUpdateHandler(previous_);
    current() = nullptr;
  }
  AccessibleEvents(const AccessibleEvents&) = delete;
  AccessibleEvents& operator=(const AccessibleEvents&) = delete;

  bool active() const { return QAccessible::isActive(); }
  const std::vector<Seen>& seen() const { return seen_; }
  std::vector<Seen> of(const QObject* object) const {
    std::vector<Seen> found;
    for (const Seen& s : seen_)
      if (s.object == object) found.push_back(s);
    return found;
  }
  void clear() { seen_.clear(); }

 private:
  static AccessibleEvents*& current() {
    static AccessibleEvents* recorder = nullptr;
    return recorder;
  }
  static void record(QAccessibleEvent* event) {
    AccessibleEvents* self = current();
    if (!self) return;
    QAccessibleInterface* iface = event->accessibleInterface();
    self->seen_.push_back({event->type(), event->object(), iface ? iface->text(QAccessible::Name) : QString(),
                           iface ? iface->text(QAccessible::Description) : QString()});
  }

  QAccessible::UpdateHandler previous_ = nullptr;
  std::vector<Seen> seen_;
};

}  // namespace zorvik::testing
