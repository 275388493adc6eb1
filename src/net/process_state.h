// The net layer's process-wide state: the transport (the socket set while the
// program runs) and the read notification of the sockets. Each lives for the
// whole run.
#pragma once

#include <atomic>

namespace quorix {

class Transport;
class SocketEvents;

// Until one is installed every send fails. Installing returns the previous one,
// nullptr for none.
Transport& Network();
Transport* SetNetwork(Transport* transport);

SocketEvents& AsyncSelect();

// How many readers of this process wait on the TFTP sockets themselves (an
// upload's thread); the relay reads them for its clients only when none does.
std::atomic<int>& OwnTftpReaders();

}  // namespace quorix
