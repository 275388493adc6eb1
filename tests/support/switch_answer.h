// A switch's answer as the reply reader makes it, for tests of the faces that
// judge answers without the wire.
#pragma once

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
  // Cut to the fields, which stay NUL-terminated (the record is zeroed).
  mac.copy(r.macText, sizeof r.macText - 1);
  name.copy(r.systemName, sizeof r.systemName - 1);
  std::string("QS-2400").copy(r.productName, sizeof r.productName - 1);
  std::string("rack 4").copy(r.location, sizeof r.location - 1);
  r.ipMode = kIpDhcp;
  r.versionMajor = 2;
  r.versionMinor = 1;
  r.versionRevision = 2;
  return reply;
}

}  // namespace quorix::test
