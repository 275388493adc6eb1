/*
 * Sends one datagram whose source address and interface are chosen per call by an IP_PKTINFO
 * control message.
 */
#include "source_send.h"

#include <sys/socket.h>

#include <cstring>

namespace quorix::sim {

ssize_t SendFromAddress(int fd, const sockaddr_in& to, std::span<const uint8_t> bytes,
                        uint32_t sourceNetOrder, int ifindex) {
  sockaddr_in destination = to;
  iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  // The buffer is accessed as a cmsghdr, hence the alignment. CMSG_SPACE counts the padding after
  // the data; CMSG_LEN, used for cmsg_len, does not.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr msg{};
  msg.msg_name = &destination;
  msg.msg_namelen = sizeof destination;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = ifindex;
  info.ipi_spec_dst.s_addr = sourceNetOrder;
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  return sendmsg(fd, &msg, 0);
}

}  // namespace quorix::sim
