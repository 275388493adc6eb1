// The PC side of the net lab tests: a socket set fed by the real interface
// tables, and a main window whose procedure routes socket messages as the
// utility's main window does (every event message but the TFTP ones is read
// through SocketForMessage).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "net/interface_watcher.h"
#include "net/socket_events.h"
#include "net/socket_set.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "settings/settings.h"
#include "support/queued_gui_dispatcher.h"
#include "support/recording_message_box_host.h"

namespace quorix::lab {

inline constexpr uint16_t kBasePort = 20000;
inline constexpr const char* kGroup = "239.255.77.1";

struct Received {
  int message = 0;
  std::vector<uint8_t> bytes;
  SourceAddress from;
};

class ReadingWindow : public CDialog {
 public:
  ReadingWindow(SocketSet& set, bool tftp) : CDialog(DialogTemplate{}), set_(set), tftp_(tftp) {}
  std::vector<Received> got;
  int messages = 0;

 protected:
  void WindowProc(int message, uintptr_t wParam, intptr_t lParam) override;

 private:
  SocketSet& set_;
  bool tftp_;
};

struct PcSide {
  PcSide();
  ~PcSide();
  // Runs the GUI queue until done() or the time is up.
  void PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
  void Pump(std::chrono::milliseconds time) {
    PumpUntil([] { return false; }, time);
  }
  const InterfaceSockets* Find(const std::string& name);

  QueuedGuiDispatcher gui;
  RecordingMessageBoxHost boxes;
  Settings settings;
  SocketSet set{settings};
  SystemInterfaceTables tables;
  InterfaceWatcher watcher{set, tables};
  ReadingWindow main{set, false};
};

}  // namespace quorix::lab
