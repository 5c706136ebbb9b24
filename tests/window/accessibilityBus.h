#pragma once
// A screen reader's view of the real window: a D-Bus session and the accessibility bus of the
// test's own, and the calls a screen reader makes on it (AT-SPI: children, names, roles,
// descriptions, extents, actions, text).
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace windowTesting {

// One accessible object: the bus name of its application and its object path.
struct Accessible {
  QString service, path;
  bool valid() const { return !service.isEmpty(); }
};

class AccessibilityBus {
 public:
  AccessibilityBus();  // starts the session bus and, through it, the accessibility bus
  ~AccessibilityBus();
  bool ready() const { return connected_; }
  // What an app needs to be read on this bus.
  QProcessEnvironment environmentFor(QProcessEnvironment env) const;

  // The applications registered with the bus (10 s at most for the first).
  std::vector<Accessible> applications(int timeoutMs = 10000);
  std::vector<Accessible> children(const Accessible& a);
  QString name(const Accessible& a);
  QString description(const Accessible& a);
  QString roleName(const Accessible& a);
  QRect extents(const Accessible& a);  // on the screen
  QStringList actions(const Accessible& a);
  bool doAction(const Accessible& a, int index);
  QString text(const Accessible& a);  // the whole text of its text interface
  // The first child whose role and, if given, name match; invalid when none.
  Accessible childWith(const Accessible& parent, const QString& role, const QString& name = {});

 private:
  QDBusConnection bus() const;
  QTemporaryDir runtime_;
  QProcess daemon_;
  QString sessionAddress_;
  bool connected_ = false;
};

}  // namespace windowTesting
