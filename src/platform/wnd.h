// Our stand-in for the desktop dialog framework, as a Qt-free model: windows hold
// their controls' state by id, timers by id, a menu and posted messages. Handlers
// read and write controls by id. The Qt skin mirrors this model into widgets and
// feeds user input back; tests drive it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_template.h"
#include "platform/menu.h"
#include "platform/process_state.h"

namespace quorix {

class CListCtrl;
class CDialog;

class CWnd {
 public:
  virtual ~CWnd() = default;

  // Message boxes open over this window now (MessageBox tells it). A window
  // that owns an open box is not taken down under it.
  int OpenBoxes() const { return openBoxes_; }
  void BoxOpened() { ++openBoxes_; }
  void BoxClosed() {
    if (--openBoxes_ == 0) LastBoxClosed();
  }

 protected:
  virtual void LastBoxClosed() {}

 private:
  int openBoxes_ = 0;
};

// State of one control of a dialog.
struct ControlState {
  ControlTemplate tmpl;
  std::string text;         // edits, labels, buttons
  std::string ipFields[4];  // IP address control: the four octet fields as typed
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  int limit = 0;
  CListCtrl* list = nullptr;  // ListView controls
};

// Receives changes of a window's model (the Qt skin implements it).
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void ControlChanged(int id) = 0;
  virtual void TitleChanged() = 0;
  virtual void TimerChanged(int timerId) = 0;
  virtual void MenuChanged() = 0;
  virtual void Ended() = 0;
  // A resizable window's size was set by the program.
  virtual void SizeChanged() {}
};

// How dialogs are run: the Qt skin shows them; tests run a script against them.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Runs the dialog until EndDialog; returns its result.
  virtual int RunModal(CDialog& dialog) = 0;
  // Shows a dialog without blocking; it lives until EndDialog or DestroyWindow.
  virtual void ShowModeless(CDialog& dialog) = 0;
};

// Work handed to the GUI thread from any thread (a queued call). The Qt skin
// installs its event loop; tests install a queue they run by hand.
using GuiTask = std::function<void()>;
class GuiDispatcher {
 public:
  virtual ~GuiDispatcher() = default;
  virtual void Post(GuiTask task) = 0;
};
void PostToGui(GuiTask task);

class CDialog : public CWnd {
 public:
  explicit CDialog(const DialogTemplate& tmpl);
  ~CDialog() override;
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  const DialogTemplate& Template() const { return tmpl_; }

  // --- controls by id ---
  bool HasControl(int id) const;
  std::string GetDlgItemText(int id) const;
  void SetDlgItemText(int id, std::string_view text);
  void LimitText(int id, int characters);
  int TextLimit(int id) const;
  void EnableWindow(int id, bool enable);
  bool IsWindowEnabled(int id) const;
  void ShowWindow(int id, bool show);
  bool IsWindowVisible(int id) const;
  void CheckDlgButton(int id, bool check);
  bool IsDlgButtonChecked(int id) const;
  // IP address control: host-order value, blank fields read as 0.
  uint32_t GetIpAddress(int id) const;
  void SetIpAddress(int id, uint32_t hostOrder);
  void ClearIpAddress(int id);
  bool IsIpAddressBlank(int id) const;
  std::string GetIpField(int id, int field) const;
  void SetIpField(int id, int field, std::string_view text);
  void BindList(int id, CListCtrl* list);
  CListCtrl* List(int id) const;
  const ControlState* Control(int id) const;
  std::vector<int> ControlIds() const;

  std::string GetWindowText() const { return title_; }
  void SetWindowText(std::string_view title);

  // --- size of a resizable window's client area, in pixels ---
  // 0 x 0 stands for the template's size.
  void SetClientSize(int width, int height);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  // The user resized the window (from the skin).
  void UserResized(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
  }
  // Maximized over the screen; the client size above stays the one the window
  // has when it is not.
  void SetMaximized(bool maximized);
  bool IsMaximized() const { return maximized_; }
  void UserMaximized(bool maximized) { maximized_ = maximized; }

  // --- user input, from the skin or from tests ---
  // Typing replaces the box's text; like a real edit box it keeps at most the
  // limit's characters.
  void TypeText(int id, std::string_view text);
  // A button press: automatic radio buttons check themselves and uncheck the
  // others of the dialog first; then the command is dispatched.
  void Click(int id);
  // The window's close box.
  void Close() { OnClose(); }

  // --- lifecycle ---
  int DoModal();
  void Create();  // modeless
  void EndDialog(int result);
  void DestroyWindow();
  bool IsEnded() const { return ended_; }
  int Result() const { return result_; }
  // The skin calls this once when the window appears.
  void InitDialog();
  bool Initialized() const { return initialized_; }

  // --- timers (the skin runs them; tests fire them) ---
  void SetTimer(int timerId, int periodMs);
  void KillTimer(int timerId);
  bool IsTimerRunning(int timerId) const;
  int TimerPeriod(int timerId) const;
  std::vector<int> RunningTimers() const;
  void FireTimer(int timerId) { OnTimer(timerId); }

  // --- menu ---
  void SetMenu(std::unique_ptr<Menu> menu);
  Menu* GetMenu() const { return menu_.get(); }
  void MenuChangedNotify();
  // A menu command from the skin.
  void MenuCommand(int id) { OnCommand(id); }

  // --- window messages ---
  // Delivers a message to the window procedure now (the GUI thread only).
  void SendMessage(int message, uintptr_t wParam, intptr_t lParam) {
    WindowProc(message, wParam, lParam);
  }
  // Queues a message for the window procedure on the GUI thread.
  void PostMessage(int message, uintptr_t wParam, intptr_t lParam);

  // --- keys ---
  // The skin asks before its own key processing; true means the key was taken.
  virtual bool PreTranslateKey(int key, bool ctrl) {
    (void)key;
    (void)ctrl;
    return false;
  }

  void SetObserver(WindowObserver* observer) { observer_ = observer; }
  WindowObserver* Observer() const { return observer_; }

 protected:
  virtual bool OnInitDialog() { return true; }
  // Buttons and menu items. The default maps OK and Cancel.
  virtual void OnCommand(int id);
  virtual void OnOK() { EndDialog(kIdOkButton); }
  virtual void OnCancel() { EndDialog(kIdCancelButton); }
  virtual void OnClose() { OnCancel(); }
  virtual void OnTimer(int timerId) { (void)timerId; }
  virtual void WindowProc(int message, uintptr_t wParam, intptr_t lParam) {
    (void)message;
    (void)wParam;
    (void)lParam;
  }

  void LastBoxClosed() override;

 private:
  ControlState* Find(int id);
  const ControlState* Find(int id) const;
  void Changed(int id);

  DialogTemplate tmpl_;
  std::vector<ControlState> controls_;
  std::string title_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool maximized_ = false;
  std::map<int, int> timers_;  // id -> period
  std::unique_ptr<Menu> menu_;
  WindowObserver* observer_ = nullptr;
  bool ended_ = false;
  // Ended while a box of its own was open: the skin hears of it once the box is closed.
  bool endUnannounced_ = false;
  bool initialized_ = false;
  int result_ = 0;
  std::shared_ptr<bool> alive_;
};

}  // namespace quorix
