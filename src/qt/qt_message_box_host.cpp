/*
 * Builds a QMessageBox from a request, runs it modally and translates the clicked button into the
 * core's result ids. Buttons are added by hand rather than as standard buttons, so their captions
 * are fixed here and the result is found by comparing button pointers.
 */
#include "qt/qt_message_box_host.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "qt/window_registry.h"

namespace quorix {
namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::Error:
      return QMessageBox::Critical;
    case BoxIcon::Warning:
      return QMessageBox::Warning;
    case BoxIcon::Information:
      return QMessageBox::Information;
    case BoxIcon::Question:
      return QMessageBox::Question;
    case BoxIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

// Escape and the close box answer Cancel; Yes is the default.
int ShowYesNoCancel(QMessageBox& m) {
  QPushButton* yes = m.addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
  QPushButton* no = m.addButton(QStringLiteral("No"), QMessageBox::NoRole);
  QPushButton* cancel = m.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  m.setDefaultButton(yes);
  m.setEscapeButton(cancel);
  m.exec();
  // Tested after exec returns; whatever is neither Yes nor No counts as Cancel, so a dismissed box
  // never reads as consent.
  if (m.clickedButton() == yes) return kIdYes;
  if (m.clickedButton() == no) return kIdNo;
  return kIdCancel;
}

}  // namespace

int QtMessageBoxHost::Show(const BoxRequest& box) {
  // A request without an owner gets a box without a parent; OwnerFor is not asked for a
  // substitute.
  QWidget* parent = box.owner ? OwnerFor(box.owner) : nullptr;
  QMessageBox m(ToQt(box.icon), QString::fromStdString(box.caption),
                QString::fromStdString(box.text), QMessageBox::NoButton, parent);
  m.setAccessibleName(QString::fromStdString(box.caption));
  if (box.buttons == BoxButtons::YesNoCancel) return ShowYesNoCancel(m);
  QPushButton* ok = m.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  QPushButton* cancel = nullptr;
  if (box.buttons == BoxButtons::OkCancel)
    cancel = m.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  m.setDefaultButton(ok);
  // With OK as the sole button, Escape presses it and the result is kIdOk; with a Cancel button,
  // Escape gives kIdCancel.
  m.setEscapeButton(cancel ? static_cast<QAbstractButton*>(cancel) : ok);
  m.exec();
  return cancel && m.clickedButton() == cancel ? kIdCancel : kIdOk;
}

}  // namespace quorix
