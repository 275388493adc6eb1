/*
 * Holds the state of a dialog without drawing it. The constructor copies each control from the
 * template; setters and simulated input then change that copy and tell the observer, if there is
 * one, so that a view can follow. DoModal and Create hand the dialog to the current dialog host,
 * which is expected to call InitDialog, and EndDialog records the result. Messages posted to a
 * dialog travel through PostToGui to the current dispatcher and come back in WindowProc. Both
 * hosts have headless defaults, so their pointers are never null.
 */
#include "platform/wnd.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/list_ctrl.h"

namespace quorix {
namespace {

// Without a skin, a modal dialog initialises and ends at once with Cancel.
class HeadlessDialogHost : public DialogHost {
 public:
  int RunModal(CDialog& dialog) override {
    dialog.InitDialog();
    // Initialising may already have ended the dialog, and its own result then stands.
    if (!dialog.IsEnded()) dialog.EndDialog(kIdCancelButton);
    return dialog.Result();
  }
  void ShowModeless(CDialog& dialog) override { dialog.InitDialog(); }
};

HeadlessDialogHost g_headless_host;
DialogHost* g_dialog_host = &g_headless_host;

// Without a skin or a test queue, posted work runs at once on the caller's thread.
class ImmediateDispatcher : public GuiDispatcher {
 public:
  void Post(GuiTask task) override { task(); }
};

ImmediateDispatcher g_immediate;
GuiDispatcher* g_dispatcher = &g_immediate;
// Held for every post to a replaceable dispatcher and every swap, so that once a
// dispatcher is replaced no other thread is still inside its Post (it may be
// destroyed right after). Immediate tasks run outside it: they take locks of
// their own, which another thread may hold while it posts.
std::mutex g_dispatch_mutex;

int OctetValue(const std::string& field) {
  int v = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
    // Returns before v can overflow: "300" gives 255, while "12a" gives 12 and an empty field 0.
    if (v > 255) return 255;
  }
  return v;
}

}  // namespace

DialogHost* SetDialogHost(DialogHost* host) {
  DialogHost* previous = g_dialog_host;
  g_dialog_host = host ? host : &g_headless_host;
  return previous;
}

DialogHost& CurrentDialogHost() {
  return *g_dialog_host;
}

GuiDispatcher* SetGuiDispatcher(GuiDispatcher* dispatcher) {
  std::lock_guard lock(g_dispatch_mutex);
  GuiDispatcher* previous = g_dispatcher;
  g_dispatcher = dispatcher ? dispatcher : &g_immediate;
  return previous;
}

void PostToGui(GuiTask task) {
  std::unique_lock lock(g_dispatch_mutex);
  if (g_dispatcher == &g_immediate) {
    lock.unlock();
    task();
    return;
  }
  // Runs with the mutex held, and the mutex is not recursive. A replaceable dispatcher must
  // therefore queue the task rather than run it here, since a task that posts again would lock the
  // mutex twice.
  g_dispatcher->Post(std::move(task));
}

CDialog::CDialog(const DialogTemplate& tmpl)
    : tmpl_(tmpl), title_(tmpl.title), alive_(std::make_shared<bool>(true)) {
  controls_.reserve(tmpl_.controls.size());
  for (const auto& c : tmpl_.controls) {
    ControlState s;
    s.tmpl = c;
    s.text = c.text;
    s.enabled = (c.style & kStyleDisabled) == 0;
    s.visible = (c.style & kStyleHidden) == 0;
    s.limit = c.limit;
    controls_.push_back(std::move(s));
  }
}

CDialog::~CDialog() {
  *alive_ = false;
}

// The first control with the id wins. kNoId finds nothing, so controls without an id stay out of
// reach, and callers treat null as a request to ignore.
ControlState* CDialog::Find(int id) {
  if (id == kNoId) return nullptr;
  for (auto& c : controls_)
    if (c.tmpl.id == id) return &c;
  return nullptr;
}

const ControlState* CDialog::Find(int id) const {
  return const_cast<CDialog*>(this)->Find(id);
}

// Call this after the new state is stored, because the observer may read the control at once.
void CDialog::Changed(int id) {
  if (observer_) observer_->ControlChanged(id);
}

bool CDialog::HasControl(int id) const {
  return Find(id) != nullptr;
}

const ControlState* CDialog::Control(int id) const {
  return Find(id);
}

std::vector<int> CDialog::ControlIds() const {
  std::vector<int> ids;
  for (const auto& c : controls_)
    if (c.tmpl.id != kNoId) ids.push_back(c.tmpl.id);
  return ids;
}

std::string CDialog::GetDlgItemText(int id) const {
  const ControlState* c = Find(id);
  return c ? c->text : std::string();
}

void CDialog::SetDlgItemText(int id, std::string_view text) {
  if (ControlState* c = Find(id)) {
    c->text.assign(text);  // in place: set for every block of an upload
    Changed(id);
  }
}

// Text already in the control is left as it is. The limit is applied by TypeText; SetDlgItemText
// does not look at it.
void CDialog::LimitText(int id, int characters) {
  if (ControlState* c = Find(id)) {
    c->limit = characters;
    Changed(id);
  }
}

int CDialog::TextLimit(int id) const {
  const ControlState* c = Find(id);
  return c ? c->limit : 0;
}

void CDialog::EnableWindow(int id, bool enable) {
  if (ControlState* c = Find(id)) {
    c->enabled = enable;
    Changed(id);
  }
}

bool CDialog::IsWindowEnabled(int id) const {
  const ControlState* c = Find(id);
  return c && c->enabled;
}

void CDialog::ShowWindow(int id, bool show) {
  if (ControlState* c = Find(id)) {
    c->visible = show;
    Changed(id);
  }
}

bool CDialog::IsWindowVisible(int id) const {
  const ControlState* c = Find(id);
  return c && c->visible;
}

void CDialog::CheckDlgButton(int id, bool check) {
  if (ControlState* c = Find(id)) {
    c->checked = check;
    Changed(id);
  }
}

bool CDialog::IsDlgButtonChecked(int id) const {
  const ControlState* c = Find(id);
  return c && c->checked;
}

// The first field ends up in the top byte: "10", "0", "0", "1" gives 0x0A000001. Four empty fields
// and an unknown id give 0 as well, so it takes IsIpAddressBlank to tell a blank address from
// 0.0.0.0.
uint32_t CDialog::GetIpAddress(int id) const {
  const ControlState* c = Find(id);
  if (!c) return 0;
  uint32_t v = 0;
  for (const auto& f : c->ipFields) v = v << 8 | static_cast<uint32_t>(OctetValue(f));
  return v;
}

void CDialog::SetIpAddress(int id, uint32_t hostOrder) {
  if (ControlState* c = Find(id)) {
    // The shifts are 24, 16, 8 and 0, so 0xC0A80001 fills in 192, 168, 0 and 1.
    for (int i = 0; i < 4; ++i) c->ipFields[i] = std::to_string(hostOrder >> (24 - 8 * i) & 0xFF);
    Changed(id);
  }
}

void CDialog::ClearIpAddress(int id) {
  if (ControlState* c = Find(id)) {
    for (auto& f : c->ipFields) f.clear();
    Changed(id);
  }
}

bool CDialog::IsIpAddressBlank(int id) const {
  const ControlState* c = Find(id);
  if (!c) return true;
  return std::all_of(std::begin(c->ipFields), std::end(c->ipFields),
                     [](const std::string& f) { return f.empty(); });
}

std::string CDialog::GetIpField(int id, int field) const {
  const ControlState* c = Find(id);
  return c && field >= 0 && field < 4 ? c->ipFields[field] : std::string();
}

void CDialog::SetIpField(int id, int field, std::string_view text) {
  ControlState* c = Find(id);
  if (!c || field < 0 || field >= 4) return;
  // An octet field holds at most three digits.
  std::string digits;
  // Other characters are skipped, not refused: "1a234" leaves "123". A value such as "999" is kept
  // as typed, and GetIpAddress reads it as 255.
  for (char ch : text)
    if (ch >= '0' && ch <= '9' && digits.size() < 3) digits.push_back(ch);
  c->ipFields[field] = digits;
  Changed(id);
}

// The control keeps just the pointer, so the list must live as long as it can be reached through
// List.
void CDialog::BindList(int id, CListCtrl* list) {
  if (ControlState* c = Find(id)) c->list = list;
}

CListCtrl* CDialog::List(int id) const {
  const ControlState* c = Find(id);
  return c ? c->list : nullptr;
}

void CDialog::SetWindowText(std::string_view title) {
  title_ = std::string(title);
  if (observer_) observer_->TitleChanged();
}

void CDialog::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  if (observer_) observer_->SizeChanged();
}

void CDialog::SetMaximized(bool maximized) {
  maximized_ = maximized;
  if (observer_) observer_->SizeChanged();
}

void CDialog::TypeText(int id, std::string_view text) {
  ControlState* c = Find(id);
  if (!c || !c->enabled) return;
  if (c->tmpl.style & kStyleReadOnly) return;
  std::string_view kept = text;
  // A limit of 0 means no limit.
  if (c->limit > 0 && kept.size() > static_cast<size_t>(c->limit)) kept = kept.substr(0, c->limit);
  c->text = std::string(kept);
  Changed(id);
}

void CDialog::Click(int id) {
  ControlState* c = Find(id);
  // Only a disabled control stops the click; an id that has no control still reaches OnCommand.
  if (c && !c->enabled) return;
  if (c && c->tmpl.kind == ControlKind::AutoRadio) {
    // The AutoRadio controls of a dialog form a single group. The old choice is cleared and
    // announced before the new one is set.
    for (auto& other : controls_) {
      if (other.tmpl.kind == ControlKind::AutoRadio && other.checked && &other != c) {
        other.checked = false;
        Changed(other.tmpl.id);
      }
    }
    c->checked = true;
    Changed(id);
  }
  OnCommand(id);
}

void CDialog::OnCommand(int id) {
  if (id == kIdOkButton)
    OnOK();
  else if (id == kIdCancelButton)
    OnCancel();
}

int CDialog::DoModal() {
  // Clears what an earlier run left, so that the same dialog can be shown again.
  ended_ = false;
  result_ = 0;
  return CurrentDialogHost().RunModal(*this);
}

void CDialog::Create() {
  ended_ = false;
  result_ = 0;
  CurrentDialogHost().ShowModeless(*this);
}

void CDialog::EndDialog(int result) {
  ended_ = true;
  result_ = result;
  // The skin takes the window down: not while a box over it runs its loop.
  if (OpenBoxes() > 0) {
    // The dialog already counts as ended, with its result stored; LastBoxClosed makes up for the
    // missing announcement.
    endUnannounced_ = true;
    return;
  }
  if (observer_) observer_->Ended();
}

void CDialog::LastBoxClosed() {
  if (!endUnannounced_) return;
  // Reset before the call, so that one deferred end is announced once even if Ended leads back
  // here.
  endUnannounced_ = false;
  if (observer_) observer_->Ended();
}

void CDialog::DestroyWindow() {
  // Works on a copy of the ids, because KillTimer erases from timers_ during the loop.
  std::vector<int> ids = RunningTimers();
  for (int id : ids) KillTimer(id);
  // A dialog that has already ended keeps its result and is not announced again.
  if (!ended_) EndDialog(kIdCancelButton);
}

void CDialog::InitDialog() {
  initialized_ = true;
  OnInitDialog();
}

void CDialog::SetTimer(int timerId, int periodMs) {
  // Setting a timer that is already running replaces its period.
  timers_[timerId] = periodMs;
  if (observer_) observer_->TimerChanged(timerId);
}

void CDialog::KillTimer(int timerId) {
  if (timers_.erase(timerId) && observer_) observer_->TimerChanged(timerId);
}

bool CDialog::IsTimerRunning(int timerId) const {
  return timers_.count(timerId) != 0;
}

int CDialog::TimerPeriod(int timerId) const {
  auto it = timers_.find(timerId);
  return it == timers_.end() ? 0 : it->second;
}

std::vector<int> CDialog::RunningTimers() const {
  std::vector<int> ids;
  for (const auto& [id, period] : timers_) ids.push_back(id);
  return ids;
}

void CDialog::SetMenu(std::unique_ptr<Menu> menu) {
  menu_ = std::move(menu);
  // Marks and removals made later in the menu itself reach the observer through this hook. A null
  // menu is allowed and is announced too.
  if (menu_) menu_->onChange = [this] { MenuChangedNotify(); };
  MenuChangedNotify();
}

void CDialog::MenuChangedNotify() {
  if (observer_) observer_->MenuChanged();
}

void CDialog::PostMessage(int message, uintptr_t wParam, intptr_t lParam) {
  // The task may run after the dialog is gone. The lock then yields null, or the flag reads false
  // once destruction has begun, and the message is dropped without touching this. The check holds
  // only if the dialog is destroyed on the thread that runs the tasks. With the immediate
  // dispatcher, WindowProc runs before PostMessage returns.
  std::weak_ptr<bool> alive = alive_;
  PostToGui([this, alive, message, wParam, lParam] {
    auto flag = alive.lock();
    if (flag && *flag) WindowProc(message, wParam, lParam);
  });
}

}  // namespace quorix
