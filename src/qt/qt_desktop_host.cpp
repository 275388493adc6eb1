#include "qt/qt_desktop_host.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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

QtDesktopHost::QtDesktopHost() : previous_(SetDesktopHost(this)), context_(new QObject) {}

QtDesktopHost::~QtDesktopHost() {
  SetDesktopHost(previous_);
  // A bus that hangs keeps the D-Bus library's own thread for its time-out
  // as well; the connecting thread returns with it.
  if (connecting_.joinable()) connecting_.join();
}

void QtDesktopHost::SetClipboardText(const std::string& text) {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setText(QString::fromStdString(text));
}

void QtDesktopHost::Notify(const std::string& summary) {
  switch (bus_) {
    case BusState::None:
      return;
    case BusState::Connected:
      Send(summary);
      return;
    case BusState::Connecting:
      if (queued_.size() < kNotifyQueued) queued_.push_back(summary);
      return;
    case BusState::NotTried:
      break;
  }
  if (!SessionBusAnnounced() || QCoreApplication::instance() == nullptr) {
    bus_ = BusState::None;
    return;
  }
  // Reaching the bus waits for its answer to our hello: never on this thread.
  bus_ = BusState::Connecting;
  queued_.push_back(summary);
  // The answer is queued to the context, which the host outlives.
  connecting_ = std::thread([this] {
    const bool connected = QDBusConnection::sessionBus().isConnected();
    QMetaObject::invokeMethod(
        context_.get(), [this, connected] { Connected(connected); }, Qt::QueuedConnection);
  });
}

void QtDesktopHost::Connected(bool connected) {
  bus_ = connected ? BusState::Connected : BusState::None;
  std::deque<std::string> queued;
  queued.swap(queued_);
  if (connected)
    for (const std::string& summary : queued) Send(summary);
}

void QtDesktopHost::Send(const std::string& summary) {
  if (inFlight_ >= kNotifyInFlight) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  const QString service = QString::fromLatin1(kNotificationService);
  // Left to start on demand: the bus starts a service that only ships a service file.
  QDBusMessage call = QDBusMessage::createMethodCall(
      service, QStringLiteral("/org/freedesktop/Notifications"), service, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quorix"));
  // The summary is plain text by the protocol's rules; the body is left empty.
  call << QGuiApplication::applicationName() << uint{0} << QStringLiteral("quorix")
       << QString::fromStdString(summary) << QString() << QStringList() << hints << int{-1};
  auto* watcher =
      new QDBusPendingCallWatcher(bus.asyncCall(call, kNotifyTimeoutMs), context_.get());
  ++inFlight_;
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context_.get(),
                   [this](QDBusPendingCallWatcher* w) {
                     --inFlight_;
                     w->deleteLater();
                   });
}

}  // namespace quorix
