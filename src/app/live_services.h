// The live network layer of the real program: the socket set over the machine's
// interfaces (installed as the process's transport while this lives), its
// watcher thread and the poll worker; and, as the owner of the switch ports,
// the relay that serves the user's other processes from that set.
#pragma once

#include <memory>
#include <optional>

#include "app/main_services.h"
#include "net/owner_lock.h"
#include "net/owner_place.h"

namespace quorix {

class RelayServer;

class LiveServices : public MainServices {
 public:
  // lock and place: this process owns the ports; without them it serves no one.
  LiveServices(std::unique_ptr<OwnerLock> lock = nullptr,
               const std::optional<OwnerPlace>& place = std::nullopt);
  ~LiveServices() override;
  LiveServices(const LiveServices&) = delete;
  LiveServices& operator=(const LiveServices&) = delete;

  void StartInterfaceWatcher() override;
  void StartPollWorker() override;
  void CloseAll() override;
  void EndSocketsUse() override;

  // The relay, or nullptr when there is none.
  RelayServer* Relay();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorix
