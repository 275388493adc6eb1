#include "cli/request_path.h"

#include <span>

#include "protocol/bytes.h"

namespace quorix::cli {

namespace {

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string RequestPath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  ByteReader in({reinterpret_cast<const uint8_t*>(target.data()), target.size()});
  std::string path;
  while (in.remaining() > 0) {
    const uint8_t c = in.u8();
    if (c == '%' && in.has(2)) {
      const size_t at = in.position();
      const int high = HexDigit(in.u8()), low = HexDigit(in.u8());
      if (high >= 0 && low >= 0) {
        path += static_cast<char>(high << 4 | low);
        continue;
      }
      in.seek(at);
    }
    path += static_cast<char>(c);
  }
  return path;
}

}  // namespace quorix::cli
