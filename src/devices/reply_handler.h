// Reception of management replies on the GUI thread: filters, header decoding,
// sequence and upgrade bookkeeping, the switch's error messages, and the hand-over
// to the device tables.
#pragma once

#include <cstdint>
#include <span>

namespace quorix {

// Handles one received datagram (at most 1500 bytes are looked at) from the source
// address given in host order. Works on its own copies of the bytes and of the
// reply record. The boxes it raises wait in the box queue: the caller shows them
// (ShowQueuedBoxes) once it has read what is queued.
void HandleReply(std::span<const uint8_t> datagram, uint32_t sourceHostOrder);

// Reads one datagram from a socket of the transport and handles it. Returns false
// when nothing could be read (would-block or an error), so callers can drain.
bool HandleReplyFromSocket(int socket);

}  // namespace quorix
