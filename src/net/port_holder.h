// Who holds a UDP port this process could not bind: /proc/net/udp lists each
// bound socket's port, uid and inode; the pid is the process with that inode
// among its open files, where /proc lets us read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quorix {

struct PortHolder {
  unsigned uid = 0;
  std::optional<int> pid;
};

// The holder of port (any local address) in this network namespace; procRoot
// is "/proc" but for tests.
std::optional<PortHolder> FindPortHolder(uint16_t port, const std::string& procRoot = "/proc");

// "the switch ports of this PC are held by another user's program (uid 4242,
// pid 77)"; a holder of this user's own is "another program"; unknown: neither.
std::string PortHolderText(const std::optional<PortHolder>& holder, unsigned ownUid);

// Ports held by the packaged service's user (the owner of its runtime folder,
// systemDir) for a user it does not serve: the words that say which group to
// join (NotInGroupText), or for a member that it is starting; nothing for any
// other holder.
std::optional<std::string> ServiceHolderText(const std::optional<PortHolder>& holder,
                                             unsigned ownUid, const std::string& systemDir);

// What this process says when it could not bind port: the service's words, or
// PortHolderText's.
std::string PortTakenText(uint16_t port);

}  // namespace quorix
