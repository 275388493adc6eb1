// The window of one model dialog: widgets built from its template, kept in step
// with the model both ways, its timers, its menu bar and its key rule.
#pragma once

#include <QDialog>
#include <QPointer>
#include <map>
#include <memory>
#include <set>

#include "platform/clock.h"
#include "platform/wnd.h"
#include "qt/dialog_units.h"

class QMenuBar;
class QTimer;
class QWidget;

namespace quorix {

class DialogWindow : public QDialog, public WindowObserver {
  Q_OBJECT

 public:
  explicit DialogWindow(CDialog& dialog, QWidget* parent = nullptr);
  ~DialogWindow() override;

  CDialog& Dialog() const { return dialog_; }
  // The widget of a control id (nullptr when none).
  QWidget* ControlWidget(int id) const;
  QMenuBar* MenuBar() const { return menuBar_; }
  QWidget* Client() const { return client_; }
  const DialogUnits& Units() const { return units_; }
  // Called when the model ends the dialog.
  std::function<void()> onEnded;

  // WindowObserver
  void ControlChanged(int id) override;
  void TitleChanged() override;
  void TimerChanged(int timerId) override;
  void MenuChanged() override;
  void Ended() override;
  void SizeChanged() override;

  // Lets go of the model (before the model may go away).
  void Detach();

  // Brings every control, the timers and the menu up to the model.
  void SyncAll();

  // Texts of labels and read-only edits that change faster than a person reads
  // are shown at most every kDisplayTextMs; the window's "displayTextFlush" timer
  // shows the latest ones. clock paces them (the system's by default).
  void SetClock(Clock& clock) { clock_ = &clock; }
  static constexpr int kDisplayTextMs = 40;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  void accept() override;

 private:
  void Build();
  void BuildAccelerators();
  // Puts every control at its template rectangle, moved by its anchor for a
  // resizable window's size; a list's filter line takes the top of its list.
  void PlaceControls();
  // The smallest client height of a resizable window: its lists keep 3 rows.
  int MinimumClientHeight() const;
  void ClientResized();
  void ResizeToPreferred();
  // The largest client the screen's available area holds with the frame and
  // the menu bar.
  QSize AvailableClientSize() const;
  int MenuBarHeight(int width) const;
  // Once the window manager's frame is known after a show, the size is cut to
  // the screen with it and the frame is moved within the available area.
  void PlaceOnScreen();
  QWidget* BuildControl(const ControlTemplate& c);
  QString AccessibleNameFor(const ControlTemplate& c) const;
  void ApplyState(const ControlState& s, QWidget* w);
  // True when only the text of a label or a read-only edit changed within
  // kDisplayTextMs of its last showing: it is then shown by the next flush.
  bool DeferDisplayText(int id, const ControlState& s, const QWidget* w);
  void FlushDisplayTexts();
  void PressDefaultButton();
  void StopTimers();
  void RebuildMenu();
  void ClearMenuBar();

  CDialog& dialog_;
  QWidget* client_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  DialogUnits units_;
  std::map<int, QWidget*> widgets_;
  std::vector<std::pair<const ControlTemplate*, QWidget*>> placed_;
  std::map<int, QTimer*> timers_;
  Clock* clock_ = &SystemClock();
  std::map<int, std::chrono::milliseconds> textShownAt_;
  std::set<int> pendingTexts_;
  QTimer* textFlush_ = nullptr;
  bool ended_ = false;
  bool closing_ = false;
  bool menuRebuildQueued_ = false;
  bool detached_ = false;
  bool placing_ = false;
  // Asks again for the frame while placing: the toolkit may learn the window
  // manager's frame after the last move, and then no event tells of it.
  QTimer* placeCheck_ = nullptr;
  int placeChecks_ = 0;
};

}  // namespace quorix
