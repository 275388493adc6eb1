#include "app/live_services.h"

#include <cstdio>

#include "devices/liveness.h"
#include "firmware/firmware_upgrade.h"
#include "net/interface_tables.h"
#include "net/interface_watcher.h"
#include "net/relay_server.h"
#include "net/socket_events.h"
#include "net/socket_set.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "settings/settings.h"

namespace quorix {

struct LiveServices::Impl {
  // The set reads ports and group from the settings when it makes sockets,
  // which happens after the window has loaded them.
  SocketSet set{CurrentSettings()};
  SystemInterfaceTables tables;
  InterfaceWatcher watcher{set, tables};
  Transport* previousTransport = nullptr;
  std::unique_ptr<RelayServer> relay;
};

LiveServices::LiveServices(std::unique_ptr<OwnerLock> lock, const std::optional<OwnerPlace>& place)
    : impl_(std::make_unique<Impl>()) {
  impl_->previousTransport = SetNetwork(&impl_->set);
  if (lock && place) {
    std::string error;
    impl_->relay = std::make_unique<RelayServer>(*place, std::move(lock), impl_->set,
                                                 OwnerIdentity{OwnerFace::Window, "quorix"},
                                                 SystemClock(), error);
    // The window runs on; only the other processes cannot reach it.
    if (!error.empty()) std::fprintf(stderr, "quorix: %s\n", error.c_str());
  }
}

RelayServer* LiveServices::Relay() {
  return impl_->relay.get();
}

LiveServices::~LiveServices() {
  EndTransferThreads();
  ThePollWorker().Stop();
  impl_->watcher.Stop();
  SetNetwork(impl_->previousTransport);
  impl_->relay.reset();
  impl_->set.SetNotifyWindow(nullptr);
  impl_->set.CloseAll();
}

void LiveServices::StartInterfaceWatcher() {
  impl_->watcher.Start();
}

void LiveServices::StartPollWorker() {
  ThePollWorker().Start();
}

void LiveServices::CloseAll() {
  // The watcher would otherwise make the sockets again on its next pass.
  impl_->watcher.Stop();
  impl_->set.CloseAll();
  AsyncSelect().Stop();
}

void LiveServices::EndSocketsUse() {
  impl_->watcher.Stop();
  AsyncSelect().Stop();
}

}  // namespace quorix
