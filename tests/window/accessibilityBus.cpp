/*
 * Starts a private dbus-daemon, asks over it for the accessibility bus's address and opens a named
 * Qt connection to that bus. Every query then fetches the connection by its name and makes a
 * blocking call on one object, known by its service and path. A test begins at the registry's root
 * with the applications, walks down through their children and reads or acts on what it finds. The
 * constructor returns early when a step fails, so readiness has to be checked before the first
 * query.
 */
#include "tests/window/accessibilityBus.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace windowTesting {

namespace {
// Qt keeps connections by name for the whole process, and connecting again under a name in use
// gives back the old connection. Only one AccessibilityBus may therefore live at a time in a
// process.
const char* kConnection = "orvena-test-a11y";
const char* kAccessibleIface = "org.a11y.atspi.Accessible";

// Decodes an array of (service, path) structures. The begin and end calls have to follow the
// nesting of the message exactly, since a QDBusArgument is read in sequence.
std::vector<Accessible> references(const QVariant& v) {
  std::vector<Accessible> out;
  const auto arg = v.value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    out.push_back({service, path.path()});
  }
  arg.endArray();
  return out;
}
}  // namespace

AccessibilityBus::AccessibilityBus() {
  // The bus launcher keeps its socket under the runtime folder: one of the test's own, so that
  // tests running side by side never meet.
  QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtime_.path());
  // Programs the daemon starts inherit this environment, so what they keep under the home folder
  // lands in the temporary one too.
  env.insert("HOME", runtime_.path());
  daemon_.setProcessEnvironment(env);
  // Without forking, the daemon stays the child of this QProcess, so the destructor can end it. It
  // prints its address on standard output (descriptor 1), which is read below.
  daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
  if (!daemon_.waitForStarted(5000)) return;
  QElapsedTimer t;
  t.start();
  while (!daemon_.canReadLine() && t.elapsed() < 5000) daemon_.waitForReadyRead(100);
  // Empty when the daemon printed nothing in the 5 s; the object then stays not ready.
  sessionAddress_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  if (sessionAddress_.isEmpty()) return;
  auto session = QDBusConnection::connectToBus(sessionAddress_, QString(kConnection) + "-session");
  // Asking for the accessibility bus starts it (and its registry) by the session bus's activation.
  const auto reply = session.call(
      QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"), QDBus::Block, 10000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
  // The address of the accessibility bus is the reply's only argument used. The connection
  // outlives the temporary object here, as Qt holds it under its name until disconnectFromBus.
  connected_ = QDBusConnection::connectToBus(reply.arguments().at(0).toString(), kConnection).isConnected();
}

// Leaves both buses before ending the daemon that serves the session. A daemon that hasn't ended 3
// s after the polite request is killed, and waited for, so it is gone before the members, its
// runtime folder among them, are destroyed.
AccessibilityBus::~AccessibilityBus() {
  QDBusConnection::disconnectFromBus(kConnection);
  QDBusConnection::disconnectFromBus(QString(kConnection) + "-session");
  daemon_.terminate();
  if (!daemon_.waitForFinished(3000)) {
    daemon_.kill();
    daemon_.waitForFinished();
  }
}

QDBusConnection AccessibilityBus::bus() const { return QDBusConnection(kConnection); }

// The app gets the session bus's address, not the accessibility bus's: it finds the latter by
// asking the session bus, as the constructor does. The other variables of env are kept.
QProcessEnvironment AccessibilityBus::environmentFor(QProcessEnvironment env) const {
  env.insert("DBUS_SESSION_BUS_ADDRESS", sessionAddress_);
  env.insert("XDG_RUNTIME_DIR", runtime_.path());
  // Qt exposes its accessible tree once a screen reader is known to listen; the test is one.
  env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  return env;
}

// Asks at least once, even with a timeout of 0, then again after pauses of 100 ms. The time is
// checked only between calls, and a call may block for 5 s, so the wait can run past timeoutMs.
// Empty when no application has registered by then.
std::vector<Accessible> AccessibilityBus::applications(int timeoutMs) {
  QElapsedTimer t;
  t.start();
  std::vector<Accessible> apps;
  do {
    apps = children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"});
    if (!apps.empty()) break;
    QThread::msleep(100);
  } while (t.elapsed() < timeoutMs);
  return apps;
}

// An empty list means either no children or a failed call; the two can't be told apart here.
std::vector<Accessible> AccessibilityBus::children(const Accessible& a) {
  const auto reply = bus().call(QDBusMessage::createMethodCall(a.service, a.path, kAccessibleIface, "GetChildren"),
                                QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return references(reply.arguments().at(0));
}

namespace {
// Reads one property through the standard Properties interface. Its Get wraps the value in a D-Bus
// variant, hence the second unwrapping at the end. A failed call gives an invalid QVariant, which
// the callers' toString turns into an empty string.
QVariant property(const QDBusConnection& bus, const Accessible& a, const char* iface, const char* name) {
  auto m = QDBusMessage::createMethodCall(a.service, a.path, "org.freedesktop.DBus.Properties", "Get");
  m << QString(iface) << QString(name);
  const auto reply = bus.call(m, QDBus::Block, 5000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return reply.arguments().at(0).value<QDBusVariant>().variant();
}
}  // namespace

QString AccessibilityBus::name(const Accessible& a) { return property(bus(), a, kAccessibleIface, "Name").toString(); }
QString AccessibilityBus::description(const Accessible& a) {
  return property(bus(), a, kAccessibleIface, "Description").toString();
}

QString AccessibilityBus::roleName(const Accessible& a) {
  const auto reply = bus().call(QDBusMessage::createMethodCall(a.service, a.path, kAccessibleIface, "GetRoleName"),
                                QDBus::Block, 5000);
  return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).toString();
}

// The four numbers come as one structure, not as four arguments, so it has to be opened before
// they are read. A reply with no arguments gives a null rectangle.
QRect AccessibilityBus::extents(const Accessible& a) {
  auto m = QDBusMessage::createMethodCall(a.service, a.path, "org.a11y.atspi.Component", "GetExtents");
  m << quint32(0);  // screen coordinates
  const auto reply = bus().call(m, QDBus::Block, 5000);
  if (reply.arguments().isEmpty()) return {};
  const auto arg = reply.arguments().at(0).value<QDBusArgument>();
  int x = 0, y = 0, w = 0, h = 0;
  arg.beginStructure();
  arg >> x >> y >> w >> h;
  arg.endStructure();
  return QRect(x, y, w, h);
}

// The position of a name in the list is the index doAction takes. All three strings of each
// structure have to be read to reach its end, though only the name is kept.
QStringList AccessibilityBus::actions(const Accessible& a) {
  const auto reply = bus().call(
      QDBusMessage::createMethodCall(a.service, a.path, "org.a11y.atspi.Action", "GetActions"), QDBus::Block, 5000);
  QStringList names;
  if (reply.arguments().isEmpty()) return names;
  const auto arg = reply.arguments().at(0).value<QDBusArgument>();
  arg.beginArray();
  while (!arg.atEnd()) {
    QString name, description, keys;
    arg.beginStructure();
    arg >> name >> description >> keys;
    arg.endStructure();
    names << name;
  }
  arg.endArray();
  return names;
}

bool AccessibilityBus::doAction(const Accessible& a, int index) {
  auto m = QDBusMessage::createMethodCall(a.service, a.path, "org.a11y.atspi.Action", "DoAction");
  // Sent as an int, which goes out as the signed 32-bit number DoAction's signature asks for.
  m << index;
  const auto reply = bus().call(m, QDBus::Block, 5000);
  return !reply.arguments().isEmpty() && reply.arguments().at(0).toBool();
}

QString AccessibilityBus::text(const Accessible& a) {
  auto m = QDBusMessage::createMethodCall(a.service, a.path, "org.a11y.atspi.Text", "GetText");
  // From the first character to the end: -1 as the end offset stands for the text's length.
  m << 0 << -1;
  const auto reply = bus().call(m, QDBus::Block, 5000);
  return reply.arguments().isEmpty() ? QString() : reply.arguments().at(0).toString();
}

// Looks at direct children only, in the bus's order, with a blocking call for each role and one
// for the name only where the role matches. A null name accepts any child, while an empty but
// non-null one asks for a child without a name. The method is called through this because the
// parameter hides it.
Accessible AccessibilityBus::childWith(const Accessible& parent, const QString& role, const QString& name) {
  for (const auto& c : children(parent))
    if (roleName(c) == role && (name.isNull() || this->name(c) == name)) return c;
  return {};
}

}  // namespace windowTesting
