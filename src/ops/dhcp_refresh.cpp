/*
 * Asks for a password and sends the selected switch a set request marked as a DHCP refresh. Apply
 * rebuilds the shared request record from a copy of the selected one, puts the typed password in
 * it and passes it to the sender, which writes a header and then the options into one datagram.
 */
#include "ops/dhcp_refresh.h"

#include <array>

#include "devices/device_tables.h"
#include "ops/change_request.h"
#include "ops/validation.h"
#include "protocol/mgmt.h"
#include "res/control_builders.h"
#include "res/dhcp_refresh.h"

namespace quorix {

namespace {
// The header marks a DHCP refresh with these two version fields.
constexpr uint16_t kDhcpRefreshMinor = 1;
constexpr uint16_t kDhcpRefreshRevision = 6;
}  // namespace

DHCP_Refresh::DHCP_Refresh() : CDialog(DhcpRefreshTemplate()) {}

bool DHCP_Refresh::OnInitDialog() {
  LimitText(kIdDhcpPassword, kPasswordLimit);
  return true;
}

void DHCP_Refresh::OnCommand(int id) {
  if (id == kIdDhcpApply) {
    OnApply();
  } else {
    CDialog::OnCommand(id);
  }
}

void DHCP_Refresh::OnApply() {
  DeviceRecord& request = DhcpRequest();
  request = CopySelectedRecord();
  CopyField(request.password, GetDlgItemText(kIdDhcpPassword));
  ShowSendFailure(SendDhcpRefreshRequest(request, SelectedTarget()));
  // The dialog closes whether or not the send worked, so another try starts from a new dialog.
  EndDialog(kIdOkButton);
}

std::string SendDhcpRefreshRequest(const DeviceRecord& request, const ChangeTarget& target) {
  std::array<uint8_t, kDatagramSize> datagram{};
  NoteSetTarget(target);
  MgmtHeader h = ChangeRequestHeader(ChangeCommand(target), target.macText);
  h.versionMinor = kDhcpRefreshMinor;
  h.versionRevision = kDhcpRefreshRevision;
  EncodeHeader(h, datagram);
  // The options follow the header in the buffer, and the returned length limits the send to the
  // part in use.
  size_t length = AppendSetOptions(datagram, request, kChangeToDynamic, target);
  return SendChangeDatagram(target, std::span(datagram).first(length), "Unicast set send error");
}

}  // namespace quorix
