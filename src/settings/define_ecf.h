// define.ecf: the enciphered, checksummed settings file in the cfg folder.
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

// The settings one define.ecf holds.
struct EcfValues {
  uint32_t protocolId = 0;
  uint16_t basePort = 0;
  std::string multicastGroup;
  int multicast_interface_on_off = 0;
  int multicast_timer_flag = 0;
  int multicast_timer = 0;
  int refresh_time = 0;
};

enum class EcfStatus {
  Ok,
  Missing,        // no file, or it cannot be read
  BadSize,        // shorter than 4 bytes or longer than kMaxEcfBytes
  ChecksumError,  // check value not 255
  BadLayout,      // fewer entries than the reader needs
};

// The nine value texts of a file image as the start-up reader finds them (line
// breaks removed, cut four bytes before the end, deciphered, each value at its
// stated width). The checksum is not looked at. BadSize or BadLayout, or Ok.
EcfStatus ReadEcfEntries(std::span<const uint8_t> file, std::array<std::string, 9>& values);

// Reads a whole file image as the start-up reader does. Values are set only for Ok.
EcfStatus ParseDefineEcf(std::span<const uint8_t> file, EcfValues& out);

// Loads an image into settings, showing the start-up reader's messages.
// Returns 0 when read, -1 when refused; settings are untouched on -1.
int LoadSettingsFromBytes(std::span<const uint8_t> file, Settings& settings, CWnd* owner = nullptr);
// Loads ConfigFolder()/define.ecf into CurrentSettings(). 0 or -1.
int LoadSettings(CWnd* owner = nullptr);

// Which value SaveSetting changes.
enum EcfSetting {
  kSetMulticastTimerFlag = 1,
  kSetMulticastTimer = 2,  // with its length entry
  kSetRefreshTime = 3,     // with its length entry
};

enum class EcfSaveStatus {
  Ok,
  BadLayout,  // a key of entries 4 to 9 or one of its values is missing
  BadValue,   // the new text does not fit its entry
  TooLarge,   // the new file would exceed kMaxEcfBytes or could not pass its check
};

// The in-place rewrite of a file image: the new file's bytes, trailer included.
// checksumOk tells whether the old image passed its check (the save goes on anyway).
struct EcfRewrite {
  EcfSaveStatus status = EcfSaveStatus::BadLayout;
  bool checksumOk = false;
  std::vector<uint8_t> bytes;
};
EcfRewrite RewriteDefineEcf(std::span<const uint8_t> file, int which, std::string_view text);

// Writes one changed value back to ConfigFolder()/define.ecf, replacing the file
// whole so that a failed save leaves the old file. Returns 0, or -1 on failure
// (shown in the application's standard box). The settings in memory are the
// caller's to update.
int SaveSetting(int which, const std::string& text, CWnd* owner = nullptr);

// Plain text to file image: encipher the text, add the two bytes that follow it
// and the trailer. Used to build the installed file.
std::vector<uint8_t> BuildDefineEcf(std::string_view plainText, std::string_view afterText);

}  // namespace quorix
