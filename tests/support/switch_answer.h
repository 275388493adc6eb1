// A switch's answer as the reply reader makes it, for tests of the faces that
// judge answers without the wire.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/header.h"
#include "protocol/reply_record.h"

namespace quorix::test {

// Reply code 2 unless given; product "QS-2400", location "rack 4", DHCP,
// protocol version 2.001.002.
inline ManagementReply SwitchAnswer(const std::string& mac, const std::string& name,
                                    uint16_t command = kReplyDiscovery) {
  ManagementReply reply;
  reply.command = command;
  DeviceRecord& r = reply.record;
  std::strncpy(r.macText, mac.c_str(), sizeof r.macText - 1);
  std::memcpy(r.systemName, name.data(), std::min(name.size(), sizeof r.systemName - 1));
  std::strncpy(r.productName, "QS-2400", sizeof r.productName - 1);
  std::strncpy(r.location, "rack 4", sizeof r.location - 1);
  r.ipMode = kIpDhcp;
  r.versionMajor = 2;
  r.versionMinor = 1;
  r.versionRevision = 2;
  return reply;
}

}  // namespace quorix::test
