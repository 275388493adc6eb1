// The relay's readers with arbitrary bytes: a message from a client or the owner
// (decoded, then written and read again to the same fields), and the same bytes
// as a datagram through the routes, as the owner's and a client's request and
// as an answer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/relay_message.h"
#include "net/relay_routes.h"
#include "protocol/header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix;
  std::span<const uint8_t> bytes(data, size);
  if (auto m = DecodeRelayMessage(bytes)) {
    std::vector<uint8_t> again = EncodeRelayMessage(*m);
    auto back = DecodeRelayMessage(again);
    if (!back || back->kind != m->kind || back->ip != m->ip || back->port != m->port ||
        back->mask != m->mask || back->pid != m->pid || back->clients != m->clients ||
        back->token != m->token || back->name != m->name ||
        back->datagram.size() != m->datagram.size()) {
      __builtin_trap();
    }
  }
  std::vector<uint8_t> request(data, data + size);
  std::vector<uint8_t> answer(data, data + size);
  RelayRoutes routes;
  const uint32_t source = size > 4 ? uint32_t{data[0]} << 24 | data[1] : 0;
  routes.NoteOwnerRequest(bytes, source, RouteTime(0));
  routes.NoteRequest(1, request, source, static_cast<uint16_t>(size), RouteTime(0));
  if (request.size() > 27) {
    answer[26] = request[26];
    answer[27] = request[27];
  }
  const RelayRecipients to = routes.Claim(answer, source, RouteTime(1));
  const bool claimed = to.clients.size() == 1 && to.clients[0] == 1;
  if (size >= kHeaderSize) {
    // The client's own request always finds its answer from the switch it went
    // to; the owner, which asked the same, sees it unless the client's number
    // marks it as the client's change answer.
    const uint16_t command = DecodeHeader(bytes).command;
    const bool numberedBySwitch = command == kCmdDiscovery || command == kCmdPoll;
    if (!claimed || to.owner != numberedBySwitch) __builtin_trap();
  } else if (!to.clients.empty() || !to.owner) {
    __builtin_trap();
  }
  if (claimed && answer.size() > 27 && (answer[26] != data[26] || answer[27] != data[27]))
    __builtin_trap();
  return 0;
}
