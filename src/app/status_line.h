// The main window's status line under the lists: how many switches each list
// holds, and "No network interface" when Discover had nowhere to send.
#pragma once

#include <string>

namespace quorix {

inline constexpr const char* kNoNetworkInterfaceText = "No network interface";

std::string StatusLineText(int discoveryRows, int monitorRows, bool noInterface);

}  // namespace quorix
