// A desktop notification service of our own for the lab: it owns the
// notification service's name on the session bus it is started on and writes
// the summary of every notification it gets as one line of a file.
//   quorix-notification-sink <lines file> <seconds>
// "<lines file>.ready" appears once the name is owned and holds the sink's
// process id; the sink ends after <seconds> seconds.
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QTimer>
#include <QVariantMap>

namespace {

class Sink : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  explicit Sink(QString path) : path_(std::move(path)) {}

 public slots:
  uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
              const QString& body, const QStringList& actions, const QVariantMap& hints,
              int timeout) {
    (void)app, (void)replaces, (void)icon, (void)body, (void)actions, (void)hints, (void)timeout;
    QFile out(path_);
    if (out.open(QIODevice::Append)) out.write(summary.toUtf8() + '\n');
    return ++count_;
  }
  QStringList GetCapabilities() { return {}; }

 private:
  QString path_;
  uint count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  const QString path = QString::fromLocal8Bit(argv[1]);
  const int seconds = QString::fromLocal8Bit(argv[2]).toInt();
  if (seconds <= 0 || seconds > 600) return 2;
  QDBusConnection bus = QDBusConnection::sessionBus();
  Sink sink(path);
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &sink,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
    return 1;
  QFile ready(path + QStringLiteral(".ready"));
  if (!ready.open(QIODevice::WriteOnly)) return 1;
  ready.write(QByteArray::number(static_cast<qint64>(getpid())));
  ready.close();
  QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
  return app.exec();
}

#include "notification_sink.moc"
