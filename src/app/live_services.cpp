#include "app/live_services.h"

#include "devices/liveness.h"
#include "net/interface_tables.h"
#include "net/interface_watcher.h"
#include "net/sender.h"
#include "net/socket_events.h"
#include "net/socket_set.h"
#include "settings/settings.h"

namespace quorix {

struct LiveServices::Impl {
  // The set reads ports and group from the settings when it makes sockets,
  // which happens after the window has loaded them.
  SocketSet set{CurrentSettings()};
  SystemInterfaceTables tables;
  InterfaceWatcher watcher{set, tables};
  MgmtSender* previousSender = nullptr;
};

LiveServices::LiveServices() : impl_(std::make_unique<Impl>()) {
  impl_->previousSender = SetNetwork(&impl_->set);
}

LiveServices::~LiveServices() {
  ThePollWorker().Stop();
  impl_->watcher.Stop();
  SetNetwork(impl_->previousSender);
  impl_->set.SetNotifyWindow(nullptr);
  impl_->set.CloseAll();
}

void LiveServices::SetNotifyWindow(CDialog* window) {
  impl_->set.SetNotifyWindow(window);
}

void LiveServices::StartInterfaceWatcher() {
  impl_->watcher.Start();
}

void LiveServices::StartPollWorker() {
  ThePollWorker().Start();
}

int LiveServices::SocketForMessage(int message) {
  return impl_->set.SocketForMessage(message);
}

void LiveServices::Rearm(int socket) {
  AsyncSelect().Rearm(socket);
}

void LiveServices::SendIgmpReport(std::span<const uint8_t> report) {
  impl_->set.SendIgmpReport(report);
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
