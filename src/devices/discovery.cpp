/*
 * Starts a fresh discovery: counts a poll against the monitored switches, empties the Discovery
 * List and its table, then sends one bare header by broadcast and, if that went out, by multicast.
 */
#include "devices/discovery.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "devices/device_tables.h"
#include "devices/liveness.h"
#include "net/transport.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "protocol/mgmt.h"
#include "settings/settings.h"
#include "ui/report_ctrl.h"

namespace quorix {

namespace {

// The format must hold exactly one %d, which takes the transport's last error.
void ReportSendFailure(const char* format) {
  char text[96];
  std::snprintf(text, sizeof text, format, Network().LastError());
  MessageBox(MainWindowParts().window, text, "Error", BoxIcon::Error);
}

}  // namespace

int Discover() {
  NotePollAll();
  if (MainWindowParts().discoveryList != nullptr) MainWindowParts().discoveryList->DeleteAllItems();

  std::array<uint8_t, kDatagramSize> buffer{};
  BuildHeader(buffer, kCmdDiscovery, CurrentSettings().protocolId);
  // Cleared along with the list's rows, because the row count bounds lookups in this table and the
  // two must agree.
  std::memset(&DiscoveryTable(), 0, sizeof(DeviceTable));

  const std::span<const uint8_t> request(buffer.data(), kHeaderSize);
  if (Network().SendBroadcast(request) != 0) {
    ReportSendFailure("Discovery sento fail , ErrorCode = %d");
    return -1;
  }
  if (Network().SendMulticast(request) != 0) {
    ReportSendFailure("Discovery sento fail when multicast, ErrorCode = %d");
    return -1;
  }
  return 0;
}

}  // namespace quorix
