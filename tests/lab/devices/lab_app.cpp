#include "lab/devices/lab_app.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/process_state.h"
#include "lab/support/lab_support.h"
#include "net/socket_events.h"
#include "net/transport.h"
#include "platform/clock.h"
#include "settings/settings.h"
#include "unit/switch-sim/wire.h"

namespace quorix::lab {

// Must be built on the thread that will call RunUntil, since owner_ decides which socket changes
// need a wake-up. The event descriptor is non-blocking, so reading it with no wake-up pending
// can't hang the loop.
WaitingGui::WaitingGui()
    : posted_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      owner_(std::this_thread::get_id()),
      previous_(SetGuiDispatcher(this)) {
  // A change made on another thread (the interface watcher's) wakes the wait, so
  // the list of sockets is read again; our own changes are read before each wait.
  AsyncSelect().UseGuiThreadWait([this] {
    if (std::this_thread::get_id() != owner_) Wake();
  });
}

WaitingGui::~WaitingGui() {
  SetGuiDispatcher(previous_);
  AsyncSelect().UseOwnThread();
  if (posted_ >= 0) close(posted_);
}

// Wake-ups add up in the counter, and one read clears them all. A failed write can be ignored: if
// the counter is full, the descriptor is readable already.
void WaitingGui::Wake() {
  uint64_t one = 1;
  ssize_t ignored = write(posted_, &one, sizeof one);
  (void)ignored;
}

// Can be called from any thread. The task is queued before the wake-up, so a wait that ends
// because of it finds the task.
void WaitingGui::Post(GuiTask task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  Wake();
}

// Passing nullptr takes the relay's descriptors out of the wait; LabApp does so before the
// services that own the relay are destroyed.
void WaitingGui::DriveRelay(RelayServer* relay) {
  relay_ = relay;
  if (relay_) relay_->onWatchesChanged = [this] { Wake(); };
}

// Does one round: collects descriptors, waits until the deadline at the latest, then serves
// sockets, the relay and posted tasks in that order. Returns how many of them ran, which may be 0.
int WaitingGui::RunUntil(Clock::time_point deadline) {
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued = !queue_.empty();
  }
  AsyncSelect().WatchedSockets(sockets_, socketsVersion_);
  // Its own list: a box's event loop runs this again from inside a dispatch.
  std::vector<pollfd> fds(1, pollfd{posted_, POLLIN, 0});
  for (int fd : sockets_) fds.push_back(pollfd{fd, POLLIN, 0});
  // Marks where the relay's entries begin. With 3 sockets and 2 relay watches, entry 0 is the
  // wake-up, 1 to 3 are sockets, relayFrom is 4 and the relay has 4 and 5.
  const size_t relayFrom = fds.size();
  if (relay_) {
    for (const RelayServer::Watch& w : relay_->Watches(true)) {
      fds.push_back(pollfd{w.fd, static_cast<short>(POLLIN | (w.write ? POLLOUT : 0)), 0});
    }
  }
  // With tasks already queued there is no wait and no poll: every revents stays 0, so this round
  // runs only the tasks and sockets get their turn in the next.
  if (!queued) {
    auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now());
    // A deadline in the past becomes a zero wait, because ppoll rejects a negative time.
    // RunUntil(Clock::now()) thus serves what is ready without blocking.
    if (left.count() < 0) left = {};
    timespec wait{static_cast<time_t>(left.count() / 1'000'000'000),
                  static_cast<long>(left.count() % 1'000'000'000)};
    if (ppoll(fds.data(), fds.size(), &wait, nullptr) < 0) {
      // After a failed wait, such as one interrupted by a signal, no descriptor counts as ready;
      // the caller's next round polls again.
      for (pollfd& p : fds) p.revents = 0;
    }
  }
  int ran = 0;
  for (size_t i = 1; i < relayFrom; ++i) {
    if (fds[i].revents != 0 && AsyncSelect().DispatchSocket(fds[i].fd)) ++ran;
  }
  for (size_t i = relayFrom; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    // Hang-up and error are passed on as readable, so the relay gets to act on a connection that
    // has ended.
    relay_->OnReady(fds[i].fd, (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0,
                    (fds[i].revents & POLLOUT) != 0);
    ++ran;
  }
  // The counter is cleared before the queue is taken. A task posted in between still runs in this
  // round and costs only one needless wake-up later.
  if (queued || (fds[0].revents & POLLIN)) {
    uint64_t count = 0;
    ssize_t ignored = read(posted_, &count, sizeof count);
    (void)ignored;
  }
  std::deque<GuiTask> now;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tasks run from a local batch with the mutex free, so a task may call Post; what it posts
    // waits for the next round. If a task opens a box, the inner RunUntil doesn't see the rest of
    // this batch.
    now.swap(queue_);
  }
  for (GuiTask& t : now) t();
  return ran + static_cast<int>(now.size());
}

// Timers that already run are entered as if they had started now; later starts and stops arrive
// through TimerChanged.
WindowTimers::WindowTimers(CDialog& window) : window_(window) {
  window.SetObserver(this);
  for (int id : window.RunningTimers()) TimerChanged(id);
}

// Starting a timer that already runs counts its full period again from now.
void WindowTimers::TimerChanged(int timerId) {
  if (!window_.IsTimerRunning(timerId)) {
    due_.erase(timerId);
    return;
  }
  due_[timerId] = Clock::now() + milliseconds(PeriodOf(timerId));
}

int WindowTimers::PeriodOf(int timerId) const {
  auto o = periodOverride.find(timerId);
  return o != periodOverride.end() ? o->second : window_.TimerPeriod(timerId);
}

// Fires each due timer once and returns the earliest time still ahead, or the maximum if there is
// none. Missed periods are not made up: a 1000 ms timer that is 3500 ms late fires once and is
// next due 1000 ms from now. Timers in manual are neither fired nor counted.
Clock::time_point WindowTimers::FireDue(Clock::time_point now) {
  Clock::time_point next = Clock::time_point::max();
  if (ended_) return next;
  // Ids are collected first because FireTimer can start or stop timers, which changes due_ and
  // would upset a loop over it.
  std::vector<int> fire;
  for (auto& [id, at] : due_) {
    if (manual.count(id)) continue;
    if (at <= now) fire.push_back(id);
  }
  for (int id : fire) {
    if (ended_) break;
    // A timer fired earlier in this batch may have stopped this one.
    if (!due_.count(id)) continue;
    // Set before firing, so that an event loop run from inside the handler doesn't fire the same
    // timer again, and a restart or stop made by the handler stands.
    due_[id] = now + milliseconds(PeriodOf(id));
    window_.FireTimer(id);
  }
  if (ended_) return next;
  for (auto& [id, at] : due_)
    if (!manual.count(id) && at < next) next = at;
  return next;
}

LabDialogHost::LabDialogHost(std::function<void(CDialog&)> onModeless)
    : onModeless_(std::move(onModeless)), previous_(SetDialogHost(this)) {}

LabDialogHost::~LabDialogHost() {
  SetDialogHost(previous_);
}

// Runs no event loop: the script registered for the title plays the user, and a dialog it leaves
// open is cancelled. The title is read again after InitDialog, so one set there selects the
// script.
int LabDialogHost::RunModal(CDialog& dialog) {
  titles.push_back(dialog.GetWindowText());
  dialog.InitDialog();
  auto s = scripts.find(dialog.GetWindowText());
  if (s != scripts.end() && s->second) s->second(dialog);
  if (!dialog.IsEnded()) dialog.EndDialog(kIdCancelButton);
  return dialog.Result();
}

void LabDialogHost::ShowModeless(CDialog& dialog) {
  onModeless_(dialog);
}

// On either early return relay stays null, which DriveRelay accepts, and the test is already
// marked as failed.
LabServices::LabServices() : set(CurrentSettings()) {
  previousTransport_ = SetNetwork(&set);
  std::string error;
  std::optional<OwnerPlace> place = FindOwnerPlace(error);
  if (!place) {
    ADD_FAILURE() << error;
    return;
  }
  std::unique_ptr<OwnerLock> lock = OwnerLock::TryTake(place->lockPath, error);
  if (!lock) {
    ADD_FAILURE() << "another process owns the lab's switch ports " << error;
    return;
  }
  relay = std::make_unique<RelayServer>(*place, std::move(lock), set,
                                        OwnerIdentity{OwnerFace::Window, "quorix"}, SystemClock(),
                                        error);
  if (!error.empty()) ADD_FAILURE() << error;
  relay->onRaise = [this] { ++raises; };
}

// The threads and the relay go before the sockets they may use, and the watcher stops before
// CloseAll so that it can't open sockets again. The previous transport returns last.
LabServices::~LabServices() {
  EndTransferThreads();
  relay.reset();
  watcher.Stop();
  set.SetNotifyWindow(nullptr);
  set.CloseAll();
  SetNetwork(previousTransport_);
}

void LabServices::StartInterfaceWatcher() {
  // One pass now, so the sockets exist before the first press; the thread
  // follows address changes (DHCP refreshes) as in the program.
  watcher.Start();
}

void LabServices::CloseAll() {
  watcher.Stop();
  set.CloseAll();
}

void LabServices::EndSocketsUse() {
  watcher.Stop();
}

LabApp::LabApp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-lab-XXXXXX").string();
  // mkdtemp replaces the X characters in the string itself, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) std::abort();
  root_ = pattern;
  std::filesystem::create_directories(root_ / "cfg");
  std::filesystem::copy_file(QUORIX_BUILD_ECF, root_ / "cfg" / "define.ecf");
  exe_ = std::make_unique<ScopedExecutablePath>((root_ / "quorix").string());
  host = std::make_unique<LabDialogHost>([this](CDialog& d) {
    // The timers must be attached before InitDialog, so that those it starts are reported to them.
    timers_.push_back(std::make_unique<WindowTimers>(d));
    d.InitDialog();
    if (onModeless) onModeless(d, *timers_.back());
  });
  services_ = std::make_unique<LabServices>();
  gui_.DriveRelay(services_->relay.get());
  window_ = std::make_unique<CTarnwellDlg>(services_.get());
  timers_.push_back(std::make_unique<WindowTimers>(*window_));
  // Liveness and the group report are fired by the tests themselves.
  timers_.back()->manual = {kLivenessTimer, kIgmpTimer};
  window_->InitDialog();
  // The lab's GUI queue runs posted work in its loop, as the skin's does.
  UseTransferThread(true);
  // The watcher's first pass runs on its thread; wait for the sockets.
  for (int i = 0; i < 200 && services_->watcher.Passes() == 0; ++i)
    std::this_thread::sleep_for(milliseconds(10));
}

// Order matters here. The threads stop and notifications are detached first, then tasks already
// posted run while the window still exists. The window goes before the services it points to, and
// timers_ goes after the window, which holds them as observers.
LabApp::~LabApp() {
  UseTransferThread(false);
  ThePollWorker().Stop();
  services_->watcher.Stop();
  services_->set.SetNotifyWindow(nullptr);
  AsyncSelect().ForgetWindow(window_.get());
  gui_.RunUntil(Clock::now());
  gui_.DriveRelay(nullptr);
  window_.reset();
  services_.reset();
  gui_.RunUntil(Clock::now());
  timers_.clear();
  exe_.reset();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

// Returns true as soon as done() holds. The condition is tested before the time limit, so it is
// checked at least once even with a limit of 0.
bool LabApp::PumpUntil(const std::function<bool()>& done, milliseconds limit) {
  const Clock::time_point end = Clock::now() + limit;
  for (long round = 0; round < 100'000'000; ++round) {
    // A timer fired in one window may start one in another: the second round
    // only reads the due times (and fires what became due meanwhile).
    Clock::time_point next = end;
    for (int pass = 0; pass < 2; ++pass) {
      Clock::time_point now = Clock::now();
      next = end;
      for (auto& t : timers_) {
        Clock::time_point n = t->FireDue(now);
        if (n < next) next = n;
      }
    }
    if (done()) return true;
    if (Clock::now() >= end) return false;
    // Sleeps no longer than the next due timer or the end of the limit; a socket or a posted task
    // ends the wait sooner.
    gui_.RunUntil(next);
    if (done()) return true;
  }
  return false;
}

// Pumps for the given time and doesn't stop at the first reply, since the number of switches that
// will answer isn't known here.
void LabApp::DiscoverAndWait(milliseconds time) {
  window_->Click(kIdDiscoverButton);
  Pump(time);
}

std::vector<std::string> LabApp::BoxesSince(size_t from) const {
  std::vector<std::string> out;
  for (size_t i = from; i < boxes.shown.size(); ++i) out.push_back(boxes.shown[i].text);
  return out;
}

WindowTimers* LabApp::TimersOf(CDialog& dialog) {
  for (auto& t : timers_)
    if (&t->window() == &dialog) return t.get();
  return nullptr;
}

long ReceiveBufferDrops() {
  std::ifstream in("/proc/net/snmp");
  std::string names, values;
  for (int i = 0; i < 100 && std::getline(in, names); ++i) {
    if (names.rfind("Udp:", 0) != 0) continue;
    std::getline(in, values);
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
      if (name == "RcvbufErrors") return std::stol(value);
  }
  return -1;
}

std::vector<std::vector<std::string>> Rows(const CListCtrl& list) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < list.GetItemCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < list.GetColumnCount(); ++c) row.push_back(list.GetItemText(r, c));
    rows.push_back(std::move(row));
  }
  return rows;
}

int FindRow(const CListCtrl& list, int column, const std::string& text) {
  for (int r = 0; r < list.GetItemCount(); ++r)
    if (list.GetItemText(r, column) == text) return r;
  return -1;
}

// The last argument limits the change to the selected bit, so other state of a row is kept. A row
// of -1 clears the selection.
void SelectOnly(CListCtrl& list, int row) {
  for (int r = 0; r < list.GetItemCount(); ++r)
    list.SetItemState(r, r == row ? uint32_t{kStateSelected} : 0u, kStateSelected);
}

Simulator::Simulator(const std::string& node, std::vector<std::string> args, bool record) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorix-sim-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return;
  dir_ = pattern;
  std::filesystem::create_directories(dir_ / "store");
  std::vector<std::string> argv = {"ip",           "netns", "exec",          Namespace(node),
                                   QUORIX_SIM_BIN, "--ecf", QUORIX_BUILD_ECF};
  argv.insert(argv.end(), args.begin(), args.end());
  if (record) argv.insert(argv.end(), {"--record", (dir_ / "record").string()});
  argv.insert(argv.end(), {"--store", (dir_ / "store").string()});
  // A long bench gives its own bound.
  if (std::find(args.begin(), args.end(), "--run-seconds") == args.end())
    argv.insert(argv.end(), {"--run-seconds", "240"});
  const std::string log = (dir_ / "log").string();
  pid_ = fork();
  if (pid_ == 0) {
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 2);
      dup2(fd, 1);
    }
    std::vector<char*> c;
    for (std::string& a : argv) c.push_back(a.data());
    c.push_back(nullptr);
    execvp("ip", c.data());
    _exit(127);
  }
  for (int i = 0; i < 300; ++i) {
    if (Log().find("simulating") != std::string::npos) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      std::fprintf(stderr, "simulator ended early:\n%s\n", Log().c_str());
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
}

// The process is stopped first, so it no longer writes into the directory being removed.
Simulator::~Simulator() {
  Stop();
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

// May be called again, as the destructor does after a test has stopped a simulator itself. The
// process gets about 3 s to end before SIGKILL.
void Simulator::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // It stops cleanly at SIGTERM: anything else is a fault of its own, such as
      // a sanitizer report that ended it, and fails the test.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "the simulator ended with status " << status << ":\n" << Log();
      return;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string Simulator::Log() const {
  std::ifstream in(dir_ / "log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Simulator::StoredFile(const std::string& macHex, const std::string& name) const {
  return (dir_ / "store" / (macHex + "-" + name)).string();
}

// Each line holds seconds, direction, kind, source, destination, length and the bytes in hex. A
// line lacking a field is skipped, and the length isn't used: the bytes come from the hex digits,
// so 0a4d gives 10 and 77.
std::vector<RecordLine> Simulator::Record() const {
  std::vector<RecordLine> out;
  std::ifstream in(dir_ / "record");
  std::string line;
  for (int n = 0; n < 10'000'000 && std::getline(in, line); ++n) {
    std::istringstream f(line);
    RecordLine r;
    std::string dir, kind, length, hex;
    if (!(f >> r.seconds >> dir >> kind >> r.source >> r.destination >> length >> hex)) continue;
    r.rx = dir == "rx";
    r.mgmt = kind == "mgmt";
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      r.bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    out.push_back(std::move(r));
  }
  return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x", v);
    s += b;
  }
  return s;
}

// Keyed by option type, so if a type occurs twice the later value replaces the earlier one.
std::map<uint16_t, std::vector<uint8_t>> MgmtOptions(const std::vector<uint8_t>& d) {
  std::map<uint16_t, std::vector<uint8_t>> out;
  for (sim::test::WireOption& o : sim::test::OptionsOf(d)) out[o.type] = std::move(o.value);
  return out;
}

// Removes zero bytes at the end only: l, a, b, 0, 0 becomes "lab", while a zero in the middle
// stays.
std::string Text(const std::vector<uint8_t>& v) {
  std::string s(v.begin(), v.end());
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace quorix::lab
