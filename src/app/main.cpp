// The quorix program: the Qt skin, the live network layer, the main window.
#include <QApplication>

#include "app/application.h"
#include "app/live_services.h"
#include "firmware/process_state.h"
#include "net/socket_events.h"
#include "qt/icons.h"
#include "qt/qt_hosts.h"
#include "qt/qt_socket_watch.h"
#include "res/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(quorix::kMainWindowTitle));
  QApplication::setWindowIcon(quorix::IconFor(quorix::kIconApplication));
  quorix::QtHosts hosts;
  // The skin's loop queues posted work, so an upload may send on its own thread.
  quorix::UseTransferThread(true);
  // The event loop watches the sockets itself: one wake-up per datagram.
  quorix::QtSocketWatch sockets;
  quorix::LiveServices services;
  quorix::CTarnwellApp theApp;
  return theApp.InitInstance(&services) ? 1 : 0;
}
