// The ops layer's process-wide state: the request record each change dialog
// fills before its datagram is built (configuration, password, DHCP refresh).
// Each lives for the whole run; tests reset them with ResetProcessState().
#pragma once

namespace quorix {

struct DeviceRecord;

// The record each press of Set rebuilds and SendConfigurationRequest sends.
DeviceRecord& ConfigurationRequest();
// The record each press of Set rebuilds from the selected switch.
DeviceRecord& PasswordRequest();
// The record each press of Apply rebuilds from the selected switch.
DeviceRecord& DhcpRequest();

}  // namespace quorix
