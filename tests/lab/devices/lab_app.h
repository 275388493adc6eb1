// The utility's main window run headless inside the lab: the real socket set and
// interface watcher, a GUI queue the test's loop waits on, the windows' timers run
// in real time (some by hand), scripted dialogs and recorded boxes; and switch
// simulators started in the lab's switch nodes.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/main_services.h"
#include "app/main_window_dlg.h"
#include "net/interface_tables.h"
#include "net/interface_watcher.h"
#include "net/relay_server.h"
#include "net/socket_set.h"
#include "platform/exe_path.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "support/recording_message_box_host.h"

namespace quorix::lab {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A GUI queue that the test loop can sleep on until work arrives. The loop also
// watches the sockets for reading itself, as the skin's event loop does, and
// delivers their events on its own thread.
class WaitingGui : public GuiDispatcher {
 public:
  WaitingGui();
  ~WaitingGui() override;
  void Post(GuiTask task) override;
  // Waits until a task is queued, a socket turns readable or deadline passes,
  // then delivers the socket events and runs what is queued.
  int RunUntil(Clock::time_point deadline);
  // The owner's relay, driven by this loop as the skin's loop drives it.
  void DriveRelay(RelayServer* relay);

 private:
  void Wake();

  std::mutex mutex_;
  std::deque<GuiTask> queue_;
  int posted_ = -1;  // an eventfd written for each post and each change of the sockets
  std::thread::id owner_;
  std::vector<int> sockets_;  // the sockets to watch, as of socketsVersion_
  uint64_t socketsVersion_ = 0;
  RelayServer* relay_ = nullptr;
  GuiDispatcher* previous_;
};

// Runs one window's timers as the skin would, in real time. Timers listed in
// manual are left for the test to fire; a period override runs a timer faster.
class WindowTimers : public WindowObserver {
 public:
  explicit WindowTimers(CDialog& window);
  void ControlChanged(int) override {}
  void TitleChanged() override {}
  void MenuChanged() override {}
  void TimerChanged(int timerId) override;
  void Ended() override { ended_ = true; }

  // Fires every due timer; returns the earliest next due time.
  Clock::time_point FireDue(Clock::time_point now);
  bool ended() const { return ended_; }
  CDialog& window() { return window_; }

  std::set<int> manual;
  std::map<int, int> periodOverride;

 private:
  // The period the timer runs at here: its override, else the window's.
  int PeriodOf(int timerId) const;

  CDialog& window_;
  std::map<int, Clock::time_point> due_;
  bool ended_ = false;
};

// Modal dialogs run a script chosen by their title; modeless ones get timers.
class LabDialogHost : public DialogHost {
 public:
  using Script = std::function<void(CDialog&)>;
  explicit LabDialogHost(std::function<void(CDialog&)> onModeless);
  ~LabDialogHost() override;
  int RunModal(CDialog& dialog) override;
  void ShowModeless(CDialog& dialog) override;

  std::map<std::string, Script> scripts;
  std::vector<std::string> titles;

 private:
  std::function<void(CDialog&)> onModeless_;
  DialogHost* previous_;
};

// The network layer of the real program, without the poll worker: tests drive
// liveness by hand. It owns the switch ports as the program does (the lock, and
// the relay serving the lab's commands); a second window's request is counted.
class LabServices : public MainServices {
 public:
  LabServices();
  ~LabServices() override;
  void StartInterfaceWatcher() override;
  void StartPollWorker() override {}
  void CloseAll() override;
  void EndSocketsUse() override;

  SocketSet set;
  SystemInterfaceTables tables;
  InterfaceWatcher watcher{set, tables};
  std::unique_ptr<RelayServer> relay;
  int raises = 0;

 private:
  Transport* previousTransport_ = nullptr;
};

// The main window over the lab's PC namespace, with its own cfg folder holding a
// copy of the build's define.ecf.
class LabApp {
 public:
  LabApp();
  ~LabApp();

  CTarnwellDlg& window() { return *window_; }
  CReportCtrl& discovery() { return window_->DiscoveryList(); }
  CReportCtrl& monitor() { return window_->MonitorList(); }
  const std::filesystem::path& root() const { return root_; }
  LabServices& services() { return *services_; }

  // Runs the GUI queue and the timers until done() or the time is up; true when
  // done() held.
  bool PumpUntil(const std::function<bool()>& done, milliseconds limit);
  void Pump(milliseconds time) {
    PumpUntil([] { return false; }, time);
  }

  // Presses "Discover" and reads replies for the given time.
  void DiscoverAndWait(milliseconds time = milliseconds(1500));

  // Every box text shown since the count was taken.
  std::vector<std::string> BoxesSince(size_t from) const;
  size_t BoxCount() const { return boxes.shown.size(); }

  // Modeless dialogs' timers, once shown.
  WindowTimers* TimersOf(CDialog& dialog);

  RecordingMessageBoxHost boxes;
  std::unique_ptr<LabDialogHost> host;
  // Called for each modeless dialog after its timers are set up.
  std::function<void(CDialog&, WindowTimers&)> onModeless;

 private:
  std::filesystem::path root_;
  std::unique_ptr<ScopedExecutablePath> exe_;
  WaitingGui gui_;
  std::unique_ptr<LabServices> services_;
  std::unique_ptr<CTarnwellDlg> window_;
  std::list<std::unique_ptr<WindowTimers>> timers_;
};

// Row texts of a list, cells in column order.
std::vector<std::vector<std::string>> Rows(const CListCtrl& list);
// Datagrams this namespace's UDP dropped for want of receive buffer; -1 unread.
long ReceiveBufferDrops();
// The row whose column holds text, or -1.
int FindRow(const CListCtrl& list, int column, const std::string& text);
void SelectOnly(CListCtrl& list, int row);

// One line of the simulator's record file.
struct RecordLine {
  double seconds = 0;
  bool rx = false;
  bool mgmt = false;
  std::string source, destination;
  std::vector<uint8_t> bytes;
  uint16_t Code() const { return bytes.size() >= 14 ? uint16_t(bytes[12] << 8 | bytes[13]) : 0; }
};

// A switch simulator run in a lab node; stopped when the object goes.
class Simulator {
 public:
  // args follow --ecf <build's define.ecf>; --record (unless record is false),
  // --store and a run bound are added. Waits until the simulator reports that it runs.
  Simulator(const std::string& node, std::vector<std::string> args, bool record = true);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool running() const { return pid_ > 0; }
  void Stop();
  std::vector<RecordLine> Record() const;
  std::string StoredFile(const std::string& macHex, const std::string& name) const;
  std::string Log() const;

 private:
  pid_t pid_ = -1;
  std::filesystem::path dir_;
};

std::string Hex(const std::vector<uint8_t>& bytes);
// The options of a management datagram: type -> value.
std::map<uint16_t, std::vector<uint8_t>> MgmtOptions(const std::vector<uint8_t>& d);
std::string Text(const std::vector<uint8_t>& v);

}  // namespace quorix::lab
