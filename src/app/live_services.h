// The live network layer of the real program: the socket set over the machine's
// interfaces (installed as the process's transport while this lives), its
// watcher thread and the poll worker.
#pragma once

#include <memory>

#include "app/main_services.h"

namespace quorix {

class LiveServices : public MainServices {
 public:
  LiveServices();
  ~LiveServices() override;
  LiveServices(const LiveServices&) = delete;
  LiveServices& operator=(const LiveServices&) = delete;

  void StartInterfaceWatcher() override;
  void StartPollWorker() override;
  void CloseAll() override;
  void EndSocketsUse() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quorix
