// define.ecf: the enciphered, checksummed settings file in the cfg folder: its
// cipher, checksum, size limit, path and the building of a file image. Its
// reader is ecf_load.h, its writer ecf_save.h; both come with this header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/config_folder.h"
#include "settings/settings.h"

namespace quorix {

class CWnd;

// Cipher constants. M is odd and not a multiple of 3, so it has an inverse
// modulo 96. Files enciphered with other constants cannot be read by this
// utility, nor can other utilities read ours.
inline constexpr int kCipherM = 41;
inline constexpr int kCipherA = 29;

// The inverse of m modulo n by the extended Euclidean algorithm; 0 when none.
constexpr int ModularInverse(int m, int n) {
  int r0 = n, r1 = ((m % n) + n) % n;
  int t0 = 0, t1 = 1;
  while (r1 != 0) {
    int q = r0 / r1;
    int r = r0 - q * r1;
    r0 = r1;
    r1 = r;
    int t = t0 - q * t1;
    t0 = t1;
    t1 = t;
  }
  if (r0 != 1) return 0;
  return ((t0 % n) + n) % n;
}

inline constexpr int kCipherMInverse = ModularInverse(kCipherM, 96);
static_assert(kCipherMInverse != 0 && (kCipherM * kCipherMInverse) % 96 == 1);

// Bytes 32 to 127 are enciphered; every other byte passes unchanged.
uint8_t EncipherByte(uint8_t c);
uint8_t DecipherByte(uint8_t c);
void Encipher(std::span<uint8_t> bytes);
void Decipher(std::span<uint8_t> bytes);

// fold(fold(S)) of the 16-bit byte sum S, fold(x) = x mod 256 + x div 256.
uint8_t CheckValue(std::span<const uint8_t> bytes);
// A file is intact when the check value of all its bytes is 255.
bool IsIntact(std::span<const uint8_t> bytes);
// Appends the trailer 255 - r, 255, r being the check value of bytes so far.
void AppendChecksum(std::vector<uint8_t>& bytes);

// The largest define.ecf the reader and the writer accept.
inline constexpr size_t kMaxEcfBytes = 1024;

// ConfigFolder() + "/define.ecf".
std::string DefineEcfPath();

// Plain text to file image: encipher the text, add the two bytes that follow it
// and the trailer. Used to build the installed file.
std::vector<uint8_t> BuildDefineEcf(std::string_view plainText, std::string_view afterText);

}  // namespace quorix

#include "settings/ecf_load.h"
#include "settings/ecf_save.h"
