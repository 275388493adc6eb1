// The record of every datagram the simulator receives and sends, one line each, for
// tests to read:
//   <seconds since start, 6 decimals> <rx|tx> <mgmt|tftp> <src ip:port> <dst ip:port>
//   <length> <bytes as lower-case hex>
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace quorix::sim {

struct Endpoint {
  uint32_t ip = 0;  // host order
  uint16_t port = 0;
  bool operator==(const Endpoint&) const = default;
};

std::string RecordLine(int64_t elapsedUs, std::string_view direction, std::string_view kind,
                       Endpoint src, Endpoint dst, std::span<const uint8_t> bytes);

class DatagramRecord {
 public:
  DatagramRecord() = default;
  DatagramRecord(const DatagramRecord&) = delete;
  DatagramRecord& operator=(const DatagramRecord&) = delete;
  ~DatagramRecord();

  bool Open(const std::string& path);
  bool IsOpen() const { return file_ != nullptr; }
  // Writes and flushes one line, so a test sees it at once.
  void Write(int64_t elapsedUs, std::string_view direction, std::string_view kind, Endpoint src,
             Endpoint dst, std::span<const uint8_t> bytes);

 private:
  std::FILE* file_ = nullptr;
};

}  // namespace quorix::sim
