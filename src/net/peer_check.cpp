#include "net/peer_check.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace quorix {

namespace {

// The peer's supplementary groups; empty when the kernel does not give them.
std::vector<gid_t> PeerGroups(int fd) {
  std::vector<gid_t> groups(64);
  for (int tries = 0; tries < 4; ++tries) {
    socklen_t length = static_cast<socklen_t>(groups.size() * sizeof(gid_t));
    if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &length) == 0) {
      groups.resize(length / sizeof(gid_t));
      return groups;
    }
    // ERANGE tells the room needed; the kernel caps a process at 65536 groups.
    if (errno != ERANGE || length / sizeof(gid_t) > 65536) break;
    groups.resize(length / sizeof(gid_t));
  }
  return {};
}

}  // namespace

bool PeerMayConnect(int fd, const OwnerPlace& place) {
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) return false;
  if (peer.uid == geteuid()) return true;
  if (!place.shared) return false;
  // Root may read the service's memory anyway.
  if (peer.uid == 0) return true;
  if (peer.gid == place.group) return true;
  const std::vector<gid_t> groups = PeerGroups(fd);
  return std::find(groups.begin(), groups.end(), static_cast<gid_t>(place.group)) != groups.end();
}

}  // namespace quorix
