// The quorix program: the Qt skin, the live network layer, the main window.
// One window per user and network namespace: a second start asks the first to
// come to the front and ends.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/application.h"
#include "app/live_services.h"
#include "app/second_start.h"
#include "firmware/process_state.h"
#include "net/relay_client.h"
#include "net/socket_events.h"
#include "qt/icons.h"
#include "qt/qt_hosts.h"
#include "qt/qt_relay_watch.h"
#include "qt/qt_socket_watch.h"
#include "res/main_window.h"

namespace {

constexpr const char* kUsage =
    "usage: quorix [--help | --version]\n"
    "Opens the window that discovers, watches and configures the switches on every\n"
    "network of this PC. Its files live in cfg/ beside the program when that folder\n"
    "exists and can be written, otherwise in $XDG_CONFIG_HOME/quorix/cfg\n"
    "(~/.config/quorix/cfg).\n"
    "Qt's own options (-platform, -display ...) are accepted as well.\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before Qt starts, so they need no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quorix %s\n", QUORIX_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(quorix::kMainWindowTitle));
  QApplication::setWindowIcon(quorix::IconFor(quorix::kIconApplication));
  quorix::QtHosts hosts;
  quorix::OwnerClaim claim = quorix::ClaimEngine(quorix::RelayKind::Raise, "quorix");
  if (int status = 0; quorix::EndsBesideOwner(claim, status)) return status;
  if (claim.place && !claim.place->refused.empty()) {
    std::fprintf(stderr, "quorix: %s; the one-owner lock is in %s instead\n",
                 claim.place->refused.c_str(), claim.place->folder.c_str());
  }
  quorix::SayOwnerPlaceFallback(claim);
  // The skin's loop queues posted work, so an upload may send on its own thread.
  quorix::UseTransferThread(true);
  // The event loop watches the sockets itself: one wake-up per datagram.
  quorix::QtSocketWatch sockets;
  quorix::LiveServices services(std::move(claim.lock), claim.place);
  std::unique_ptr<quorix::QtRelayWatch> relay;
  if (services.Relay()) relay = std::make_unique<quorix::QtRelayWatch>(*services.Relay());
  quorix::CTarnwellApp theApp;
  return theApp.InitInstance(&services) ? 1 : 0;
}
