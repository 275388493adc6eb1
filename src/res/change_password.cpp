/*
 * Describes the dialog that takes the old password and the new one twice, built once on first use
 * and then shared as a constant.
 */
#include "res/change_password.h"

#include "res/control_builders.h"

namespace quorix {

namespace {

using namespace res;

// Rows are 19 units apart: labels at 10, 29 and 48, boxes two units higher. A fourth label would
// end at 67 + 8 = 75, past the height of 74, so another row needs a taller dialog.
DialogTemplate MakeChangePassword() {
  DialogTemplate t;
  t.id = 132;
  t.title = "Password_change";
  t.fontFace = "Arial";
  t.fontPoints = 8;
  t.cx = 370;
  t.cy = 74;
  t.keys = KeyRule::ToFocusedControl;
  // The current password comes first, as the user types it first.
  t.controls = {
      Label(kIdPwdOriginalLabel, "Original password", {10, 10, 70, 8}),
      Edit(kIdPwdOriginal, {84, 8, 120, 13}, kMyEditStyle, kPasswordLimit),
      Label(kIdPwdNewLabel, "New password", {10, 29, 70, 8}),
      Edit(kIdPwdNew, {84, 27, 120, 13}, kMyEditStyle, kPasswordLimit),
      Label(kIdPwdConfirmLabel, "Confirm password", {10, 48, 70, 8}),
      Edit(kIdPwdConfirm, {84, 46, 120, 13}, kMyEditStyle, kPasswordLimit),
      Button(kIdPwdSet, ControlKind::PushButton, "Set", {290, 12, 60, 15}),
      Button(kIdPwdCancel, ControlKind::PushButton, "Cancel", {290, 40, 60, 15}),
  };
  return t;
}

}  // namespace

const DialogTemplate& ChangePasswordTemplate() {
  static const DialogTemplate t = MakeChangePassword();
  return t;
}

}  // namespace quorix
