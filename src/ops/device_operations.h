// Main-window handlers of the device operations and the group interval menu item.
#pragma once

namespace quorix {

// "Configure settings" (button 1009).
void OnConfigureSettings();
// "Change password" (button 1008).
void OnChangePassword();
// "DHCP Refresh" (button 1131).
void OnDhcpRefresh();
// Option > "Group Interval" (menu command 32793).
inline constexpr int kIdMenuGroupInterval = 32793;
void OpenGroupInterval();

}  // namespace quorix
