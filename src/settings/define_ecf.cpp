/*
 * Turns plain settings text into a define.ecf image and supplies the byte cipher and checksum that
 * the reader and writer share. BuildDefineEcf enciphers before it adds afterText, so those bytes
 * stay plain, and the checksum comes last because it covers the enciphered form.
 */
#include "settings/define_ecf.h"

#include "settings/config_folder.h"

namespace quorix {

uint8_t EncipherByte(uint8_t c) {
  if (c < 32 || c > 127) return c;
  return static_cast<uint8_t>(((c - 32) * kCipherM + kCipherA) % 96 + 32);
}

uint8_t DecipherByte(uint8_t c) {
  if (c < 32 || c > 127) return c;
  // Undoes c -> 41c + 29 modulo 96: 'A' (33) enciphers to 38, and (38 - 29) * 89 % 96 gives 33
  // again.
  int v = ((c - 32 - kCipherA) * kCipherMInverse) % 96;
  // The remainder is negative when c - 32 is below kCipherA.
  if (v < 0) v += 96;
  return static_cast<uint8_t>(v + 32);
}

void Encipher(std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) b = EncipherByte(b);
}

void Decipher(std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) b = DecipherByte(b);
}

uint8_t CheckValue(std::span<const uint8_t> bytes) {
  uint16_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint16_t>(sum + b);
  auto fold = [](unsigned x) { return x % 256 + x / 256; };
  return static_cast<uint8_t>(fold(fold(sum)));
}

bool IsIntact(std::span<const uint8_t> bytes) {
  return CheckValue(bytes) == 255;
}

void AppendChecksum(std::vector<uint8_t>& bytes) {
  // A sum of 1000 folds to 235, so 20 and 255 follow; the new sum 1275 folds to 255.
  uint8_t r = CheckValue(bytes);
  bytes.push_back(static_cast<uint8_t>(255 - r));
  bytes.push_back(255);
}

std::string DefineEcfPath() {
  return ConfigFolder() + "/define.ecf";
}

std::vector<uint8_t> BuildDefineEcf(std::string_view plainText, std::string_view afterText) {
  std::vector<uint8_t> bytes(plainText.begin(), plainText.end());
  Encipher(bytes);
  bytes.insert(bytes.end(), afterText.begin(), afterText.end());
  AppendChecksum(bytes);
  return bytes;
}

}  // namespace quorix
