/*
 * Runs the password dialog and sends its request. Set copies the selected record into the shared
 * password request, has the three texts checked, then encodes header and options into one datagram
 * for the selected switch. A failed check keeps the dialog open; a failed send shows its text and
 * the dialog still closes.
 */
#include "ops/change_password.h"

#include <array>

#include "devices/device_tables.h"
#include "ops/change_request.h"
#include "ops/validation.h"
#include "platform/message_box.h"
#include "protocol/mgmt.h"
#include "protocol/set_options.h"
#include "res/change_password.h"
#include "res/control_builders.h"

namespace quorix {

Change_Password::Change_Password() : CDialog(ChangePasswordTemplate()) {}

bool Change_Password::OnInitDialog() {
  LimitText(kIdPwdNew, kPasswordLimit);
  LimitText(kIdPwdConfirm, kPasswordLimit);
  LimitText(kIdPwdOriginal, kPasswordLimit);
  return true;
}

void Change_Password::OnCommand(int id) {
  if (id == kIdPwdSet) {
    OnSet();
  } else if (id == kIdPwdCancel) {
    EndDialog(kIdCancelButton);
  } else {
    CDialog::OnCommand(id);
  }
}

void Change_Password::OnSet() {
  DeviceRecord& request = PasswordRequest();
  // The whole record is overwritten on each Set; the datagram's header later takes its MAC text
  // from this copy.
  request = CopySelectedRecord();
  CheckResult check = PasswordChangeCheck(GetDlgItemText(kIdPwdOriginal), GetDlgItemText(kIdPwdNew),
                                          GetDlgItemText(kIdPwdConfirm), request);
  if (!check.ok()) {
    MessageBox(this, check.message, check.caption, BoxIcon::Error);
    return;
  }
  ShowSendFailure(SendPasswordRequest(request, SelectedTarget()));
  EndDialog(kIdOkButton);
}

std::string SendPasswordRequest(const DeviceRecord& request, const ChangeTarget& target) {
  std::array<uint8_t, kDatagramSize> datagram{};
  NoteSetTarget(target);
  EncodeHeader(ChangeRequestHeader(ChangeCommand(target), FieldText(request.macText)), datagram);
  // Options start right after the header, so the length sent is kHeaderSize plus what was written,
  // not the whole buffer.
  size_t length =
      kHeaderSize + BuildPasswordOptions(std::span(datagram).subspan(kHeaderSize), request);
  return SendChangeDatagram(target, std::span(datagram).first(length), "Unicast set send error.");
}

}  // namespace quorix
