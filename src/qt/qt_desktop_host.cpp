#include "qt/qt_desktop_host.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

#include "platform/process_state.h"

namespace quorix {
namespace {

// Only a bus the session announces: with none, the D-Bus library would try to
// start one of its own for the X display.
bool SessionBusAnnounced() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

QtDesktopHost::QtDesktopHost() : previous_(SetDesktopHost(this)) {}

QtDesktopHost::~QtDesktopHost() {
  SetDesktopHost(previous_);
}

void QtDesktopHost::SetClipboardText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(text));
}

void QtDesktopHost::Notify(const std::string& summary) {
  if (!SessionBusAnnounced()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const QString service = QString::fromLatin1(kNotificationService);
  QDBusConnectionInterface* names = bus.interface();
  if (names == nullptr || !names->isServiceRegistered(service).value()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, QStringLiteral("/org/freedesktop/Notifications"), service, QStringLiteral("Notify"));
  call.setAutoStartService(false);
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorix"));
  // The summary is plain text by the protocol's rules; the body is left empty.
  call << QGuiApplication::applicationName() << uint{0} << QStringLiteral("quorix")
       << QString::fromStdString(summary) << QString() << QStringList() << hints << int{-1};
  bus.send(call);
}

}  // namespace quorix
