/*
 * Connects the upload to the TFTP sockets through a replaceable link. The default link looks up
 * the socket set behind Network() at each call, so it follows a change of transport.
 */
#include "firmware/tftp_link.h"

#include "net/sender.h"
#include "net/socket_events.h"
#include "net/socket_set.h"

namespace quorix {
namespace {

// The real TFTP sockets live in the socket set behind Network().
class SocketSetTftpLink : public TftpLink {
 public:
  int Attach(CDialog& window) override {
    // Set() is null when Network() is not a SocketSet; attaching then reports failure and Receive
    // returns -1.
    SocketSet* set = Set();
    return set ? set->AttachTftpWindow(&window) : 0;
  }
  void Detach(CDialog& window) override { AsyncSelect().ForgetWindow(&window); }
  int Receive(int message, std::span<uint8_t> buffer, uint32_t& sourceHostOrder) override {
    SocketSet* set = Set();
    if (!set) return -1;
    int socket = set->SocketForMessage(message);
    if (socket == kInvalidSocket) return -1;
    SourceAddress source;
    ssize_t n = ReceiveFrom(socket, buffer, source);
    if (n < 0) return -1;
    // Written only on success; after -1 the caller's value is unchanged.
    sourceHostOrder = source.ipHostOrder;
    return static_cast<int>(n);
  }

 private:
  static SocketSet* Set() { return dynamic_cast<SocketSet*>(&Network()); }
};

SocketSetTftpLink g_socket_link;
TftpLink* g_link = &g_socket_link;

}  // namespace

TftpLink& Tftp() {
  return *g_link;
}

TftpLink* SetTftpLink(TftpLink* link) {
  TftpLink* previous = g_link;
  // Null brings back the socket link, so g_link is never null.
  g_link = link ? link : &g_socket_link;
  return previous;
}

}  // namespace quorix
