/*
 * Opens the sockets with a first watcher pass, then lets a test pump the GUI queue while
 * WindowProc reads at most one datagram per message into got.
 */
#include "lab/net/pc_side.h"

#include <thread>

namespace quorix::lab {

void ReadingWindow::WindowProc(int message, uintptr_t wParam, intptr_t lParam) {
  (void)wParam;
  // messages also counts matching events that yield no datagram.
  if (!IsEventMessage(message) || IsTftpMessage(message) != tftp_) return;
  ++messages;
  int socket = set_.SocketForMessage(message);
  if ((lParam & 0xFFFF) != kFdRead || socket == kInvalidSocket) return;
  Received r;
  r.message = message;
  r.bytes.resize(1500);
  ssize_t n = ReceiveFrom(socket, r.bytes, r.from);
  if (n < 0) return;
  r.bytes.resize(static_cast<size_t>(n));
  got.push_back(std::move(r));
}

PcSide::PcSide() {
  settings.basePort = kBasePort;
  settings.multicastGroup = kGroup;
  set.SetNotifyWindow(&main);
  watcher.RunPass();
}

PcSide::~PcSide() {
  // Stopped first, so no later pass opens sockets again after CloseAll.
  watcher.Stop();
  set.CloseAll();
  gui.RunPending();
}

void PcSide::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    gui.RunPending();
    if (done()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // At the limit the queue runs once more without asking done(), so callers check their condition
  // themselves.
  gui.RunPending();
}

const InterfaceSockets* PcSide::Find(const std::string& name) {
  for (const InterfaceSockets& i : set.Interfaces())
    if (i.name == name) return &i;
  return nullptr;
}

}  // namespace quorix::lab
