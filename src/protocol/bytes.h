// Bounded readers and writers for every byte buffer that comes from outside
// (datagrams, files) and every packet we build. Reads past the end yield zeros
// and mark the reader as short; writes past the end are dropped and mark the
// writer as overflowed. Multi-byte helpers are named by byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorix {

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

  size_t size() const { return data_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }
  bool ok() const { return ok_; }
  bool has(size_t n) const { return n <= remaining(); }

  void seek(size_t pos) {
    if (pos > data_.size()) {
      ok_ = false;
      pos_ = data_.size();
    } else {
      pos_ = pos;
    }
  }
  void skip(size_t n) { seek(n > remaining() ? data_.size() + 1 : pos_ + n); }

  uint8_t u8() {
    if (!has(1)) return fail<uint8_t>();
    return data_[pos_++];
  }
  uint16_t be16() {
    if (!has(2)) return fail<uint16_t>();
    uint16_t v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t be32() {
    if (!has(4)) return fail<uint32_t>();
    uint32_t v = uint32_t{data_[pos_]} << 24 | uint32_t{data_[pos_ + 1]} << 16 |
                 uint32_t{data_[pos_ + 2]} << 8 | uint32_t{data_[pos_ + 3]};
    pos_ += 4;
    return v;
  }
  uint16_t le16() {
    if (!has(2)) return fail<uint16_t>();
    uint16_t v = static_cast<uint16_t>(data_[pos_] | data_[pos_ + 1] << 8);
    pos_ += 2;
    return v;
  }
  uint32_t le32() {
    if (!has(4)) return fail<uint32_t>();
    uint32_t v = uint32_t{data_[pos_]} | uint32_t{data_[pos_ + 1]} << 8 |
                 uint32_t{data_[pos_ + 2]} << 16 | uint32_t{data_[pos_ + 3]} << 24;
    pos_ += 4;
    return v;
  }
  // Copies up to n bytes (fewer when the buffer ends) into out; returns how many.
  size_t bytes(std::span<uint8_t> out) {
    size_t n = out.size() < remaining() ? out.size() : remaining();
    for (size_t i = 0; i < n; ++i) out[i] = data_[pos_ + i];
    pos_ += n;
    if (n < out.size()) ok_ = false;
    return n;
  }
  // A view of the next n bytes, or of what is left when fewer remain.
  std::span<const uint8_t> view(size_t n) {
    size_t k = n < remaining() ? n : remaining();
    auto v = data_.subspan(pos_, k);
    pos_ += k;
    if (k < n) ok_ = false;
    return v;
  }

 private:
  template <typename T>
  T fail() {
    ok_ = false;
    pos_ = data_.size();
    return T{0};
  }

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  bool ok_ = true;
};

class ByteWriter {
 public:
  explicit ByteWriter(std::span<uint8_t> out) : out_(out) {}

  size_t position() const { return pos_; }
  size_t room() const { return out_.size() - pos_; }
  bool ok() const { return ok_; }

  bool u8(uint8_t v) {
    if (room() < 1) return fail();
    out_[pos_++] = v;
    return true;
  }
  bool be16(uint16_t v) {
    if (room() < 2) return fail();
    out_[pos_++] = static_cast<uint8_t>(v >> 8);
    out_[pos_++] = static_cast<uint8_t>(v);
    return true;
  }
  bool be32(uint32_t v) {
    if (room() < 4) return fail();
    for (int s = 24; s >= 0; s -= 8) out_[pos_++] = static_cast<uint8_t>(v >> s);
    return true;
  }
  bool le16(uint16_t v) {
    if (room() < 2) return fail();
    out_[pos_++] = static_cast<uint8_t>(v);
    out_[pos_++] = static_cast<uint8_t>(v >> 8);
    return true;
  }
  bool le32(uint32_t v) {
    if (room() < 4) return fail();
    for (int s = 0; s <= 24; s += 8) out_[pos_++] = static_cast<uint8_t>(v >> s);
    return true;
  }
  bool bytes(std::span<const uint8_t> v) {
    if (room() < v.size()) return fail();
    for (uint8_t b : v) out_[pos_++] = b;
    return true;
  }
  bool text(std::string_view s) {
    return bytes({reinterpret_cast<const uint8_t*>(s.data()), s.size()});
  }
  bool zeros(size_t n) {
    if (room() < n) return fail();
    for (size_t i = 0; i < n; ++i) out_[pos_++] = 0;
    return true;
  }
  // Overwrites bytes at an earlier position without moving the cursor.
  bool patch_be16(size_t at, uint16_t v) {
    if (at + 2 > out_.size()) return fail();
    out_[at] = static_cast<uint8_t>(v >> 8);
    out_[at + 1] = static_cast<uint8_t>(v);
    return true;
  }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }

  std::span<uint8_t> out_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Copies text into a fixed zero-terminated field, cutting it to size - 1 bytes.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < n; ++i) field[i] = text[i];
  for (size_t i = n; i < N; ++i) field[i] = 0;
}

// Reads a fixed field as text, stopping at the first zero or at the field's end:
// a field read from a file or datagram may lack its terminator.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != 0) ++n;
  return {field, n};
}

}  // namespace quorix
