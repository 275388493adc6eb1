#include "qt/dialog_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMoveEvent>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dialog_layout.h"
#include "platform/list_ctrl.h"
#include "qt/icons.h"
#include "qt/ip_address_edit.h"
#include "qt/my_edit.h"
#include "qt/report_view.h"
#include "qt/screen_fit.h"
#include "qt/window_registry.h"
#include "ui/report_ctrl.h"

namespace quorix {
namespace {

// How often and how long a shown window asks for its frame to place it.
constexpr int kPlaceCheckMs = 50;
constexpr int kPlaceChecks = 100;

// The desktop runs timers no faster than this.
constexpr int kMinTimerMs = 10;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

int KeyCodeFor(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return kKeyReturn;
    case Qt::Key_Escape:
      return kKeyEscape;
    case Qt::Key_Space:
      return kKeySpace;
    default:
      return e->key() >= Qt::Key_A && e->key() <= Qt::Key_Z ? 'A' + (e->key() - Qt::Key_A)
                                                            : e->key();
  }
}

// Buttons, group boxes and labels show their text; edits, lists, address
// fields, icons and progress bars show none to be announced by.
bool ShowsOwnText(const ControlTemplate& c) {
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::AutoRadio:
    case ControlKind::GroupBox:
      return true;
    case ControlKind::Label:
      return (c.style & kStyleProgress) == 0;
    default:
      return false;
  }
}

// Draws the menu bar's separator as the point after which items sit at the
// right end, so "Help" stays in the one bar that keys and screen readers walk.
class MenuBarStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_DrawMenuBarSeparator) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

QStyle* TheMenuBarStyle() {
  // One for the application, living as long as it does (bars come and go).
  static QStyle* style = [] {
    auto* s = new MenuBarStyle;
    s->setParent(qApp);
    return s;
  }();
  return style;
}

bool Overlaps(int a0, int a1, int b0, int b1) {
  return a0 < b1 && b0 < a1;
}

// The item's text with its access letter marked (the first one of that letter,
// in either case); an "&" of the text itself stays an "&".
QString MenuText(const MenuItem& item) {
  QString text = Q(item.text).replace(QLatin1Char('&'), QStringLiteral("&&"));
  if (item.mnemonic == 0) return text;
  const QChar letter = QLatin1Char(item.mnemonic);
  qsizetype at = text.indexOf(letter);
  if (at < 0) at = text.indexOf(letter, 0, Qt::CaseInsensitive);
  if (at >= 0) text.insert(at, QLatin1Char('&'));
  return text;
}

// The client area: its preferred size is the window's size, and it tells the
// window when the user resizes it.
class ClientArea : public QWidget {
 public:
  using QWidget::QWidget;
  QSize preferred;
  std::function<void()> onResized;
  QSize sizeHint() const override { return preferred; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (onResized) onResized();
  }
};

void AddMenuItems(QMenu* menu, const std::vector<MenuItem>& items, CDialog& dialog) {
  for (const MenuItem& item : items) {
    if (item.id == 0) {
      AddMenuItems(menu->addMenu(MenuText(item)), item.children, dialog);
      continue;
    }
    QAction* action = menu->addAction(MenuText(item));
    if (!item.shortcut.empty()) action->setShortcut(QKeySequence(Q(item.shortcut)));
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    const int id = item.id;
    QObject::connect(action, &QAction::triggered, menu, [&dialog, id] { dialog.MenuCommand(id); });
  }
}

// An exclusive button refuses to be unchecked, but the model may clear them all.
void SetRadioChecked(QAbstractButton* b, bool checked) {
  if (b->isChecked() == checked) return;
  if (!checked) b->setAutoExclusive(false);
  b->setChecked(checked);
  b->setAutoExclusive(true);
}

}  // namespace

DialogWindow::DialogWindow(CDialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
  const DialogTemplate& t = dialog_.Template();
  if (t.minimizeBox)
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  else
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
  setFont(DialogFont(t));
  units_ = DialogUnits::ForFont(font());
  textFlush_ = new QTimer(this);
  textFlush_->setObjectName(QStringLiteral("displayTextFlush"));
  textFlush_->setSingleShot(true);
  connect(textFlush_, &QTimer::timeout, this, [this] { FlushDisplayTexts(); });
  Build();
  RegisterWindow(&dialog_, this);
  dialog_.SetObserver(this);
  SyncAll();
  // A resizable window opens at its client area's preferred size, below the bar.
  if (t.resizable) ResizeToPreferred();
}

void DialogWindow::ResizeToPreferred() {
  QSize client = static_cast<ClientArea*>(client_)->preferred;
  // The menu bar and the frame take their share of the screen once known.
  if (dialog_.Template().resizable)
    client = client.boundedTo(AvailableClientSize()).expandedTo(client_->minimumSize());
  resize(client.width(), client.height() + MenuBarHeight(client.width()));
  // Lay the bar and the client out at once, not at the next event.
  layout()->invalidate();
  layout()->activate();
}

DialogWindow::~DialogWindow() {
  Detach();
}

void DialogWindow::Detach() {
  if (detached_) return;
  detached_ = true;
  StopTimers();
  textFlush_->stop();
  pendingTexts_.clear();
  if (dialog_.Observer() == this) dialog_.SetObserver(nullptr);
  UnregisterWindow(&dialog_);
}

void DialogWindow::Build() {
  const DialogTemplate& t = dialog_.Template();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* client = new ClientArea(this);
  client_ = client;
  client->preferred = QSize(units_.X(t.cx), units_.Y(t.cy));
  if (t.resizable) {
    layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    client->onResized = [this] { ClientResized(); };
  } else {
    layout->setSizeConstraint(QLayout::SetFixedSize);
    client_->setFixedSize(client->preferred);
  }
  layout->addWidget(client_);

  std::vector<QWidget*> groups;
  for (const ControlTemplate& c : t.controls) {
    QWidget* w = BuildControl(c);
    if (!w) continue;
    placed_.emplace_back(&c, w);
    w->setGeometry(units_.Rect(c.rect));
    // A control that shows a text of its own is announced by it, also once the
    // program changes it; the others are named after their label.
    if (auto* ip = qobject_cast<IpAddressEdit*>(w))
      ip->SetAccessibleBaseName(AccessibleNameFor(c));
    else if (!ShowsOwnText(c))
      w->setAccessibleName(AccessibleNameFor(c));
    // A list's filter line is announced with the list it filters.
    if (auto* view = qobject_cast<ReportView*>(w))
      view->NameFilterBar(QStringLiteral("Filter ") + AccessibleNameFor(c));
    if (c.kind == ControlKind::GroupBox) groups.push_back(w);
    if (c.id != kNoId) {
      w->setObjectName(QStringLiteral("control_%1").arg(c.id));
      widgets_[c.id] = w;
    }
  }
  // Group boxes are frames behind the controls they hold.
  for (QWidget* g : groups) g->lower();
  BuildAccelerators();
  if (t.resizable) {
    client_->setMinimumSize(client->preferred.width(), MinimumClientHeight());
    client_->resize(client->preferred);
  }
  PlaceControls();
}

void DialogWindow::BuildAccelerators() {
  for (const Accelerator& a : dialog_.Template().accelerators) {
    auto* shortcut = new QShortcut(QKeySequence(Q(a.keys)), this);
    shortcut->setContext(Qt::WindowShortcut);
    const int command = a.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] {
      if (!ended_) dialog_.MenuCommand(command);
    });
  }
}

void DialogWindow::PlaceControls() {
  const DialogTemplate& t = dialog_.Template();
  const int dw = t.resizable ? client_->width() - units_.X(t.cx) : 0;
  const int dh = t.resizable ? client_->height() - units_.Y(t.cy) : 0;
  for (const auto& [c, w] : placed_) {
    const QRect r = units_.Rect(c->rect);
    const PixelRect at = AnchoredRect({r.x(), r.y(), r.width(), r.height()}, c->anchor, dw, dh);
    QRect place(at.x, at.y, at.width, at.height);
    if (auto* view = qobject_cast<ReportView*>(w)) {
      QWidget* bar = view->FilterBar();
      if (bar->isVisibleTo(client_)) {
        const int barHeight = bar->sizeHint().height();
        bar->setGeometry(place.x(), place.y(), place.width(), barHeight);
        place.setTop(place.top() + barHeight);
      }
    }
    w->setGeometry(place);
  }
}

int DialogWindow::MinimumClientHeight() const {
  const DialogTemplate& t = dialog_.Template();
  int shrink = -units_.Y(t.cy);
  for (const auto& [c, w] : placed_) {
    auto* view = qobject_cast<ReportView*>(w);
    if (!view) continue;
    // Room for the filter line as well, so that showing it keeps three rows.
    const int rows = view->HeightForRows(3) + view->FilterBar()->sizeHint().height();
    shrink = std::max(shrink, MostHeightShrink(units_.Y(c->rect.cy), rows, c->anchor.cy));
  }
  return units_.Y(t.cy) + shrink;
}

void DialogWindow::ClientResized() {
  PlaceControls();
}

int DialogWindow::MenuBarHeight(int width) const {
  if (!menuBar_ || menuBar_->isHidden()) return 0;
  // The height the layout gives the bar at this width.
  const int height = menuBar_->heightForWidth(width);
  return height >= 0 ? height : menuBar_->sizeHint().height();
}

void DialogWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const DialogTemplate& t = dialog_.Template();
  if (!t.resizable) return;
  // The client's size follows from the window's, whether or not the layout has
  // placed it yet; a window at its template's size is left unrecorded until the
  // user or the program gives it another one.
  // A maximized window keeps the size it has when it is not.
  if (placing_) PlaceOnScreen();
  if (isMaximized() || isFullScreen()) return;
  const QSize size(width(), height() - MenuBarHeight(width()));
  if (dialog_.ClientWidth() > 0 || size != QSize(units_.X(t.cx), units_.Y(t.cy)))
    dialog_.UserResized(size.width(), size.height());
}

void DialogWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (dialog_.Template().resizable && !isMaximized()) ResizeToPreferred();
  // The toolkit centred the window before the window manager framed it: on a
  // small screen the title bar may then be above the top. The frame comes with
  // a later move or resize; without a window manager there is none.
  placing_ = true;
  PlaceOnScreen();
  if (!placing_) return;
  if (placeCheck_ == nullptr) {
    placeCheck_ = new QTimer(this);
    placeCheck_->setInterval(kPlaceCheckMs);
    connect(placeCheck_, &QTimer::timeout, this, [this] {
      // Without a window manager no frame comes: stop after a few seconds.
      if (placing_ && ++placeChecks_ <= kPlaceChecks) PlaceOnScreen();
      if (!placing_ || placeChecks_ >= kPlaceChecks) {
        placing_ = false;
        placeCheck_->stop();
      }
    });
  }
  placeChecks_ = 0;
  placeCheck_->start();
}

void DialogWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (placing_) PlaceOnScreen();
}

void DialogWindow::PlaceOnScreen() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s == nullptr || isMaximized() || isFullScreen()) {
    placing_ = false;
    return;
  }
  const QSize frame = frameGeometry().size() - geometry().size();
  const bool framed = frame.width() > 0 || frame.height() > 0;
  // Once framed, this is the last placement: later moves are the user's. The
  // window manager may have framed the window at the size it was mapped with;
  // the size wanted is given again, cut to the area with the frame.
  if (framed) placing_ = false;
  if (framed && dialog_.Template().resizable) ResizeToPreferred();
  const QRect outer(frameGeometry().topLeft(), size() + frame);
  const QPoint to = FramePlacedWithin(outer, s->availableGeometry());
  if (to != outer.topLeft()) move(to);
}

void DialogWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && dialog_.Template().resizable)
    dialog_.UserMaximized(isMaximized());
}

QSize DialogWindow::AvailableClientSize() const {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (s == nullptr) return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // The frame the window manager adds, once it is known; none before.
  const QSize frame = frameGeometry().size() - geometry().size();
  const QSize area = s->availableGeometry().size() - frame;
  return QSize(area.width(), area.height() - MenuBarHeight(area.width()));
}

void DialogWindow::SizeChanged() {
  if (!dialog_.Template().resizable) return;
  auto* client = static_cast<ClientArea*>(client_);
  QSize wanted(dialog_.ClientWidth(), dialog_.ClientHeight());
  if (dialog_.IsMaximized() != isMaximized())
    setWindowState(dialog_.IsMaximized() ? windowState() | Qt::WindowMaximized
                                         : windowState() & ~Qt::WindowMaximized);
  if (wanted.width() <= 0 || wanted.height() <= 0) return;
  // A kept size larger than the screen (another screen, or a file edited by
  // hand) is cut to the room the screen gives.
  wanted = wanted.boundedTo(AvailableClientSize()).expandedTo(client_->minimumSize());
  client->preferred = wanted;
  if (!isMaximized()) ResizeToPreferred();
}

QWidget* DialogWindow::BuildControl(const ControlTemplate& c) {
  const int id = c.id;
  const bool toFocused = dialog_.Template().keys == KeyRule::ToFocusedControl;
  switch (c.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton: {
      auto* b = new QPushButton(Q(c.text), client_);
      b->setAutoDefault(false);
      b->setDefault(c.kind == ControlKind::DefPushButton && !toFocused);
      connect(b, &QPushButton::clicked, this, [this, id] { dialog_.Click(id); });
      return b;
    }
    case ControlKind::AutoRadio: {
      // Exclusive, as the model keeps them, so that the desktop announces radio
      // buttons rather than check boxes; the model's state is applied after a click.
      auto* r = new QRadioButton(Q(c.text), client_);
      connect(r, &QRadioButton::clicked, this, [this, id, r] {
        dialog_.Click(id);
        if (const ControlState* s = dialog_.Control(id)) SetRadioChecked(r, s->checked);
      });
      return r;
    }
    case ControlKind::Edit: {
      QLineEdit* e = (c.style & kStyleMyEdit) ? new CMyEdit(client_) : new QLineEdit(client_);
      if (c.style & kStylePassword) e->setEchoMode(QLineEdit::Password);
      e->setReadOnly((c.style & kStyleReadOnly) != 0);
      if (c.style & kStyleCentered) e->setAlignment(Qt::AlignCenter);
      connect(e, &QLineEdit::textEdited, this,
              [this, id](const QString& text) { dialog_.TypeText(id, text.toStdString()); });
      return e;
    }
    case ControlKind::GroupBox: {
      // The title sits on the frame's top line, as the template's rectangle
      // is the frame itself: the style's own look puts it above the frame,
      // which then starts a line lower than the layout expects.
      auto* g = new QGroupBox(Q(c.text), client_);
      g->setStyleSheet(QStringLiteral(
          "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
          " left: 6px; padding: 0 2px; background-color: palette(window); }"));
      return g;
    }
    case ControlKind::Label: {
      if (c.style & kStyleProgress) {
        auto* p = new QProgressBar(client_);
        p->setRange(0, 100);
        return p;
      }
      auto* l = new QLabel(Q(c.text), client_);
      l->setTextFormat(Qt::PlainText);
      l->setWordWrap((c.style & kStyleMultiline) != 0);
      l->setAlignment((c.style & kStyleCentered) ? Qt::AlignHCenter | Qt::AlignTop
                                                 : Qt::AlignLeft | Qt::AlignTop);
      return l;
    }
    case ControlKind::Icon: {
      auto* l = new QLabel(client_);
      QPixmap pixmap = PixmapFor(c.iconId);
      QRect r = units_.Rect(c.rect);
      if (!pixmap.isNull()) {
        // A static icon keeps its own size unless the rectangle is smaller.
        QSize size = pixmap.size();
        if (size.width() > r.width() || size.height() > r.height())
          size.scale(r.size(), Qt::KeepAspectRatio);
        l->setPixmap(pixmap.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      }
      return l;
    }
    case ControlKind::IpAddress: {
      auto* ip = new IpAddressEdit(client_);
      ip->SetReadOnly((c.style & kStyleReadOnly) != 0);
      ip->onFieldEdited = [this, id](int field, const QString& text) {
        dialog_.SetIpField(id, field, text.toStdString());
      };
      return ip;
    }
    case ControlKind::ListView: {
      CListCtrl* list = dialog_.List(id);
      if (!list) return new QWidget(client_);
      auto* view = new ReportView(*list, client_);
      connect(view, &ReportView::filterShownChanged, this, [this] { PlaceControls(); });
      return view;
    }
  }
  return nullptr;
}

QString DialogWindow::AccessibleNameFor(const ControlTemplate& c) const {
  QString own = Q(c.text).remove(QLatin1Char('&')).simplified();
  const bool labelled = !ShowsOwnText(c) || own.isEmpty();
  if (!labelled) return own;
  if (c.kind == ControlKind::Icon) return IconDescription(c.iconId);
  // The nearest label on the same line to the left, else just above, else the
  // group box around the control.
  const ControlTemplate* best = nullptr;
  int bestDistance = 1 << 30;
  const DluRect& r = c.rect;
  for (const ControlTemplate& o : dialog_.Template().controls) {
    if (&o == &c || o.kind != ControlKind::Label || o.text.empty()) continue;
    const DluRect& l = o.rect;
    int distance = 1 << 30;
    if (Overlaps(l.y, l.y + l.cy, r.y, r.y + r.cy) && l.x + l.cx <= r.x + 2)
      distance = r.x - (l.x + l.cx);
    else if (l.y + l.cy <= r.y + 1 && r.y - (l.y + l.cy) < 12 &&
             Overlaps(l.x, l.x + l.cx, r.x, r.x + r.cx))
      distance = 1000 + r.y - (l.y + l.cy);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = &o;
    }
  }
  if (!best) {
    for (const ControlTemplate& o : dialog_.Template().controls) {
      const DluRect& g = o.rect;
      if (o.kind == ControlKind::GroupBox && !o.text.empty() && g.x <= r.x && g.y <= r.y &&
          g.x + g.cx >= r.x + r.cx && g.y + g.cy >= r.y + r.cy)
        best = &o;
    }
  }
  if (best) return Q(best->text).remove(QLatin1Char('&')).remove(QLatin1Char(':')).simplified();
  return own;
}

QWidget* DialogWindow::ControlWidget(int id) const {
  auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second;
}

void DialogWindow::ApplyState(const ControlState& s, QWidget* w) {
  const QString text = Q(s.text);
  switch (s.tmpl.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::AutoRadio: {
      auto* b = static_cast<QAbstractButton*>(w);
      if (b->text() != text) b->setText(text);
      if (s.tmpl.kind == ControlKind::AutoRadio) SetRadioChecked(b, s.checked);
      break;
    }
    case ControlKind::Edit: {
      auto* e = static_cast<QLineEdit*>(w);
      e->setMaxLength(s.limit > 0 ? s.limit : 32767);
      if (e->text() != text) {
        e->setText(text);
        // A text the program puts in shows from its start, not its end.
        if (!e->hasFocus()) e->setCursorPosition(0);
      }
      break;
    }
    case ControlKind::GroupBox:
      static_cast<QGroupBox*>(w)->setTitle(text);
      break;
    case ControlKind::Label:
      if (auto* p = qobject_cast<QProgressBar*>(w)) {
        p->setValue(std::clamp(text.toInt(), 0, 100));
        w->setEnabled(s.enabled);
        return;  // shown whatever the hidden label's state
      }
      if (auto* l = qobject_cast<QLabel*>(w); l && l->text() != text) l->setText(text);
      break;
    case ControlKind::IpAddress:
      static_cast<IpAddressEdit*>(w)->SetFields(s.ipFields);
      break;
    case ControlKind::Icon:
    case ControlKind::ListView:
      break;
  }
  w->setEnabled(s.enabled);
  w->setVisible(s.visible);
}

void DialogWindow::SyncAll() {
  pendingTexts_.clear();
  for (const auto& [id, w] : widgets_)
    if (const ControlState* s = dialog_.Control(id)) ApplyState(*s, w);
  TitleChanged();
  RebuildMenu();
  for (int id : dialog_.RunningTimers()) TimerChanged(id);
}

void DialogWindow::ControlChanged(int id) {
  QWidget* w = ControlWidget(id);
  const ControlState* s = dialog_.Control(id);
  if (!w || !s || DeferDisplayText(id, *s, w)) return;
  ApplyState(*s, w);
}

// A text set for every block of an upload would be painted for every block, a
// hundred times the cost of sending the block.
bool DialogWindow::DeferDisplayText(int id, const ControlState& s, const QWidget* w) {
  const bool display = s.tmpl.kind == ControlKind::Label ||
                       (s.tmpl.kind == ControlKind::Edit && (s.tmpl.style & kStyleReadOnly) != 0);
  // The progress bar moves once a percent, which is slow enough.
  if (!display || qobject_cast<const QProgressBar*>(w) != nullptr) return false;
  const std::chrono::milliseconds now = clock_->Now();
  const std::chrono::milliseconds interval{kDisplayTextMs};
  auto [it, first] = textShownAt_.try_emplace(id, now);
  const bool onlyText =
      w->testAttribute(Qt::WA_Disabled) != s.enabled && w->isHidden() != s.visible;
  if (first || !onlyText || now - it->second >= interval) {
    it->second = now;
    pendingTexts_.erase(id);
    return false;
  }
  pendingTexts_.insert(id);
  if (!textFlush_->isActive()) {
    textFlush_->start(static_cast<int>((interval - (now - it->second)).count()));
  }
  return true;
}

void DialogWindow::FlushDisplayTexts() {
  textFlush_->stop();
  const std::chrono::milliseconds now = clock_->Now();
  for (int id : pendingTexts_) {
    QWidget* w = ControlWidget(id);
    const ControlState* s = dialog_.Control(id);
    if (!w || !s) continue;
    textShownAt_[id] = now;
    ApplyState(*s, w);
  }
  pendingTexts_.clear();
}

void DialogWindow::TitleChanged() {
  setWindowTitle(Q(dialog_.GetWindowText()));
}

void DialogWindow::TimerChanged(int timerId) {
  auto it = timers_.find(timerId);
  if (!dialog_.IsTimerRunning(timerId) || ended_) {
    if (it != timers_.end()) {
      it->second->stop();
      it->second->deleteLater();
      timers_.erase(it);
    }
    return;
  }
  QTimer* timer;
  if (it == timers_.end()) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, timerId] {
      if (!ended_ && dialog_.IsTimerRunning(timerId)) dialog_.FireTimer(timerId);
    });
    timers_[timerId] = timer;
  } else {
    timer = it->second;
  }
  // Setting a running timer again starts its period afresh.
  timer->start(std::max(dialog_.TimerPeriod(timerId), kMinTimerMs));
}

void DialogWindow::StopTimers() {
  for (auto& [id, timer] : timers_) {
    timer->stop();
    timer->deleteLater();
  }
  timers_.clear();
}

void DialogWindow::MenuChanged() {
  // A menu command may change the menu while its action is still running, so
  // the bar is rebuilt once the event loop is back.
  if (menuRebuildQueued_) return;
  menuRebuildQueued_ = true;
  QMetaObject::invokeMethod(
      this, [this] { RebuildMenu(); }, Qt::QueuedConnection);
}

void DialogWindow::ClearMenuBar() {
  if (!menuBar_) return;
  for (QMenu* m : menuBar_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
    m->deleteLater();
  menuBar_->clear();
}

void DialogWindow::RebuildMenu() {
  menuRebuildQueued_ = false;
  Menu* menu = dialog_.GetMenu();
  ClearMenuBar();
  if (!menu) return;
  const bool firstBar = menuBar_ == nullptr;
  if (!menuBar_) {
    menuBar_ = new QMenuBar(this);
    menuBar_->setNativeMenuBar(false);
    menuBar_->setAccessibleName(QStringLiteral("Menu"));
    menuBar_->setStyle(TheMenuBarStyle());
    layout()->setMenuBar(menuBar_);
  }
  // Right-aligned items go last, after the separator that moves them to the
  // bar's right end.
  for (bool right : {false, true}) {
    bool first = true;
    for (const MenuItem& top : menu->Items()) {
      if (top.rightAligned != right) continue;
      if (right && first) menuBar_->addSeparator();
      first = false;
      if (top.id != 0) {
        const int id = top.id;
        QAction* a = menuBar_->addAction(MenuText(top));
        connect(a, &QAction::triggered, this, [this, id] { dialog_.MenuCommand(id); });
        continue;
      }
      AddMenuItems(menuBar_->addMenu(MenuText(top)), top.children, dialog_);
    }
  }
  // A resizable window grows by the new bar, as a fixed one does by its layout;
  // the bar is shown first so that the layout counts it now.
  if (firstBar && dialog_.Template().resizable) {
    menuBar_->show();
    ResizeToPreferred();
  }
}

void DialogWindow::Ended() {
  ended_ = true;
  StopTimers();
  hide();
  if (onEnded) onEnded();
}

void DialogWindow::PressDefaultButton() {
  if (auto* b = qobject_cast<QPushButton*>(focusWidget())) {
    for (const auto& [id, w] : widgets_)
      if (w == b) {
        dialog_.Click(id);
        return;
      }
  }
  int id = kIdOkButton;
  for (const ControlTemplate& c : dialog_.Template().controls)
    if (c.kind == ControlKind::DefPushButton) {
      id = c.id;
      break;
    }
  if (dialog_.HasControl(id) && (!dialog_.IsWindowEnabled(id) || !dialog_.IsWindowVisible(id)))
    return;
  dialog_.Click(id);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  const int code = KeyCodeFor(event);
  const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
  const bool enterOrEscape = code == kKeyReturn || code == kKeyEscape;
  if (dialog_.PreTranslateKey(code, ctrl) ||
      (enterOrEscape && dialog_.Template().keys == KeyRule::ToFocusedControl)) {
    // The focused control has had the key; the dialog does nothing more.
    event->accept();
    return;
  }
  if (code == kKeyReturn && !event->modifiers().testFlag(Qt::AltModifier)) {
    event->accept();
    PressDefaultButton();
    return;
  }
  if (code == kKeyEscape) {
    event->accept();
    if (!dialog_.HasControl(kIdCancelButton) || dialog_.IsWindowEnabled(kIdCancelButton))
      dialog_.MenuCommand(kIdCancelButton);
    return;
  }
  QDialog::keyPressEvent(event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  if (ended_) {
    event->accept();
    return;
  }
  // The model decides; it ends the dialog if it closes.
  event->ignore();
  if (!closing_) {
    closing_ = true;
    dialog_.Close();
    closing_ = false;
  }
}

void DialogWindow::reject() {
  if (ended_) QDialog::reject();
}

void DialogWindow::accept() {
  if (ended_) QDialog::accept();
}

}  // namespace quorix
