// "Password_change": the ids of its controls and its template.
#pragma once

#include "platform/dialog_template.h"

namespace quorix {

enum ChangePasswordId : int {
  kIdPwdNew = 1021,
  kIdPwdConfirm = 1023,
  kIdPwdOriginal = 1016,
  kIdPwdSet = 1032,
  kIdPwdCancel = 1015,
  kIdPwdNewLabel = 1115,
  kIdPwdConfirmLabel = 1116,
  kIdPwdOriginalLabel = 1117,
};

const DialogTemplate& ChangePasswordTemplate();

}  // namespace quorix
