// The transport of the unit tests: installed as the process's while it lives,
// it records every send with its kind, address, port and time, fails the sends
// a test asks it to, and hands out the datagrams a test queued. No socket is
// opened.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "net/transport.h"

namespace quorix::test {

enum class SendKind { Unicast, Broadcast, Multicast, Tftp };

struct Sent {
  SendKind kind;
  uint32_t ip = 0;  // unicast and TFTP
  uint16_t port = 0;
  uint32_t mask = 0;
  std::vector<uint8_t> bytes;
  std::chrono::milliseconds at{0};

  // A TFTP datagram's opcode, block number and data length.
  uint16_t Opcode() const { return bytes.size() >= 2 ? uint16_t(bytes[0] << 8 | bytes[1]) : 0; }
  uint16_t Block() const { return bytes.size() >= 4 ? uint16_t(bytes[2] << 8 | bytes[3]) : 0; }
  size_t DataSize() const { return bytes.size() - 4; }
};

struct QueuedDatagram {
  std::vector<uint8_t> bytes;
  uint32_t source = 0;  // host order
};

class RecordingTransport : public Transport {
 public:
  RecordingTransport();
  ~RecordingTransport() override;
  RecordingTransport(const RecordingTransport&) = delete;
  RecordingTransport& operator=(const RecordingTransport&) = delete;

  int SendUnicast(uint32_t ip, std::span<const uint8_t> d) override;
  int SendBroadcast(std::span<const uint8_t> d) override;
  int SendMulticast(std::span<const uint8_t> d) override;
  int SendTftp(uint32_t ip, std::span<const uint8_t> d, uint16_t port, uint32_t mask) override;
  void SendIgmpReport(std::span<const uint8_t> report) override;
  int LastError() const override { return lastError; }

  void SetNotifyWindow(CDialog* window) override { notifyWindow = window; }
  int AttachTftpWindow(CDialog* window) override;
  void ForgetWindow(CDialog* window) override;
  int SocketForMessage(int message) const override;
  ssize_t Receive(int socket, std::span<uint8_t> buffer, SourceAddress& source) override;
  // The queued datagrams of the kinds' sockets (kTftpSocket is the TFTP one),
  // waiting up to waitMs of real time for one to be queued.
  std::optional<Received> ReceiveWaiting(ReceiveKinds kinds, std::span<uint8_t> buffer,
                                         int waitMs) override;
  void Rearm(int socket) override { rearmed.push_back(socket); }
  AddressTable ReadAddressTable() const override { return addressTable; }
  int BroadcastInterfaceCount() const override { return broadcastInterfaces; }

  // A copy of the sends so far (the poll worker sends from its own thread).
  std::vector<Sent> Taken() const;
  std::vector<Sent> Of(SendKind kind) const;
  // The TFTP DATA sends of one block.
  std::vector<Sent> Data(uint16_t block) const;
  // A datagram for the next receive on socket.
  void Queue(std::vector<uint8_t> bytes, uint32_t source, int socket = kTftpSocket);

  // Messages map to sockets as set here; a TFTP message unset to kTftpSocket.
  static constexpr int kTftpSocket = 90;
  std::map<int, int> socketForMessage;
  std::vector<int> asked;  // messages SocketForMessage was asked about

  mutable std::mutex mutex;  // guards sent and queued
  std::condition_variable queuedChanged;
  std::vector<Sent> sent;
  std::vector<std::vector<uint8_t>> igmpReports;
  std::map<int, std::deque<QueuedDatagram>> queued;
  std::vector<int> rearmed;
  bool failUnicast = false, failBroadcast = false, failMulticast = false, failAll = false;
  int lastError = 0;
  // The test's clock, stamped on each send when set.
  const std::chrono::milliseconds* clock = nullptr;
  CDialog* notifyWindow = nullptr;
  CDialog* tftpWindow = nullptr;
  int tftpAttaches = 0;
  AddressTable addressTable;
  int broadcastInterfaces = 1;

 private:
  int Note(SendKind kind, uint32_t ip, std::span<const uint8_t> d, uint16_t port, uint32_t mask);
  Transport* previous_;
};

}  // namespace quorix::test
