/*
 * Turns datagrams into text lines and appends them to one file that stays open as long as the
 * object lives. Without an open file a write does nothing, so callers need not check first.
 */
#include "datagram_record.h"

#include "switch_config.h"

namespace quorix::sim {

std::string RecordLine(int64_t elapsedUs, std::string_view direction, std::string_view kind,
                       Endpoint src, Endpoint dst, std::span<const uint8_t> bytes) {
  char head[128];
  // Whole-number division keeps the microseconds exact: 1234567 gives "1.234567" and 5000 gives
  // "0.005000".
  std::snprintf(head, sizeof head, "%lld.%06lld ", static_cast<long long>(elapsedUs / 1000000),
                static_cast<long long>(elapsedUs % 1000000));
  std::string line = head;
  line.append(direction).append(" ").append(kind).append(" ");
  line += Ipv4Text(src.ip) + ":" + std::to_string(src.port) + " ";
  line += Ipv4Text(dst.ip) + ":" + std::to_string(dst.port) + " ";
  line += std::to_string(bytes.size()) + " ";
  static constexpr char kHex[] = "0123456789abcdef";
  for (uint8_t b : bytes) {
    // High nibble first, two characters per byte: 0x4E becomes "4e".
    line.push_back(kHex[b >> 4]);
    line.push_back(kHex[b & 15]);
  }
  line.push_back('\n');
  return line;
}

DatagramRecord::~DatagramRecord() {
  if (file_ != nullptr) std::fclose(file_);
}

bool DatagramRecord::Open(const std::string& path) {
  // "w" empties an existing file, so each run starts a fresh record.
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void DatagramRecord::Write(int64_t elapsedUs, std::string_view direction, std::string_view kind,
                           Endpoint src, Endpoint dst, std::span<const uint8_t> bytes) {
  if (file_ == nullptr) return;
  std::string line = RecordLine(elapsedUs, direction, kind, src, dst, bytes);
  std::fwrite(line.data(), 1, line.size(), file_);
  std::fflush(file_);
}

}  // namespace quorix::sim
