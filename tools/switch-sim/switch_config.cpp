/*
 * Turns configuration text into SimSwitch values. ParseSwitchFile takes the text line by line,
 * SplitPairs cuts a line into key and value pairs, and ApplySwitchKey routes each pair to a field
 * through the small parsers. Failure is reported as false, with a message in error from the
 * line-level functions upward. Pairs are applied from left to right, so a later key overrides an
 * earlier one that sets the same field. GenerateSwitches instead makes numbered copies of a
 * template.
 */
#include "switch_config.h"

#include <cstdio>
#include <cstdlib>

namespace quorix::sim {

namespace {

// The magnitude may reach max + 1, and the real range is checked after the sign is applied. With a
// range of -1 to 255, "-1" passes, while "256" parses and is then refused by that check. A lone
// "-" fails because no digits remain.
bool ParseSigned(std::string_view text, int64_t min, int64_t max, int64_t& out) {
  bool neg = !text.empty() && text[0] == '-';
  uint64_t mag = 0;
  if (!ParseUnsigned(neg ? text.substr(1) : text, static_cast<uint64_t>(max) + 1, mag)) {
    return false;
  }
  int64_t v = neg ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
  if (v < min || v > max) return false;
  out = v;
  return true;
}

bool ParseBool(std::string_view text, bool& out) {
  // The comma expression assigns and then returns true. Matching is case-sensitive, and out keeps
  // its value when nothing matches.
  if (text == "1" || text == "yes" || text == "on" || text == "true") return out = true, true;
  if (text == "0" || text == "no" || text == "off" || text == "false") return out = false, true;
  return false;
}

bool ParseFraction(std::string_view text, double& out) {
  // strtod needs a terminated string, which a string_view does not promise, hence the copy.
  std::string s(text);
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  // The end pointer must reach the end of the text, so "0.5x" is refused. Writing the range test
  // as a negation also refuses NaN, for which both comparisons are false.
  if (s.empty() || end != s.c_str() + s.size() || !(v >= 0.0 && v <= 1.0)) return false;
  out = v;
  return true;
}

bool ParseIpList(std::string_view text, std::vector<uint32_t>& out) {
  // A list of addresses and ranges A-B, at most 4096 addresses in all.
  out.clear();
  // Each round takes one item off the front. A trailing comma leaves nothing behind and is
  // accepted, while an empty item before a comma fails as an address.
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    size_t dash = item.find('-');
    uint32_t a = 0, b = 0;
    if (!ParseIpv4(item.substr(0, dash), a)) return false;
    b = a;
    if (dash != std::string_view::npos && !ParseIpv4(item.substr(dash + 1), b)) return false;
    // The order matters: the first test keeps b - a from wrapping, and the second keeps b - a + 1
    // from overflowing to 0 for the full 32-bit range.
    if (b < a || b - a >= 4096 || out.size() + (b - a + 1) > 4096) return false;
    // The counter is 64 bits wide because a 32-bit one could never pass an upper bound of
    // 0xFFFFFFFF, and the loop would not end.
    for (uint64_t ip = a; ip <= b; ++ip) out.push_back(static_cast<uint32_t>(ip));
  }
  // An empty list is an error here, unlike in ParseNumberList.
  return !out.empty();
}

}  // namespace

bool ParseUnsigned(std::string_view text, uint64_t max, uint64_t& out) {
  uint64_t v = 0;
  unsigned base = 10;
  // Hexadecimal needs at least one digit after the prefix; a bare "0x" stays decimal and fails on
  // the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text = text.substr(2);
  }
  // Twenty characters are enough for the largest 64-bit number in decimal.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    if (d >= base || v > (max - d) / base) return false;
    // For "0x1F", v is first 1 and then 1 * 16 + 15 = 31.
    v = v * base + d;
  }
  out = v;
  return true;
}

bool ParseIpv4(std::string_view text, uint32_t& hostOrder) {
  uint32_t v = 0;
  for (int part = 0; part < 4; ++part) {
    size_t dot = text.find('.');
    // The first three octets must be followed by a dot and the last must not, so "1.2.3" fails on
    // its third part and "1.2.3.4.5" on its fourth.
    if ((part < 3) != (dot != std::string_view::npos)) return false;
    std::string_view octet = text.substr(0, dot);
    uint64_t n = 0;
    if (octet.empty() || octet.size() > 3 || octet.find('x') != std::string_view::npos ||
        !ParseUnsigned(octet, 255, n)) {
      return false;
    }
    v = v << 8 | static_cast<uint32_t>(n);
    text = part < 3 ? text.substr(dot + 1) : std::string_view{};
  }
  hostOrder = v;
  return true;
}

std::string Ipv4Text(uint32_t a) {
  // Room for four 3-digit octets, three dots and the terminator: 12 + 3 + 1 = 16.
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a >> 24, a >> 16 & 255, a >> 8 & 255, a & 255);
  return buf;
}

// Separators are dropped wherever they stand, so what counts is that exactly 12 hex digits remain.
// The result is built aside and copied at the end, so a bad text leaves mac as it was.
bool ParseMac(std::string_view text, uint8_t (&mac)[6]) {
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == '-') continue;
    digits.push_back(c);
  }
  if (digits.size() != 12) return false;
  uint8_t out[6];
  for (int i = 0; i < 6; ++i) {
    uint64_t b = 0;
    // The prefix makes ParseUnsigned read the pair as hexadecimal: "1f" becomes "0x1f", which is
    // 31.
    std::string pair = "0x" + digits.substr(static_cast<size_t>(i) * 2, 2);
    if (!ParseUnsigned(pair, 255, b)) return false;
    out[i] = static_cast<uint8_t>(b);
  }
  for (int i = 0; i < 6; ++i) mac[i] = out[i];
  return true;
}

std::string MacText(const uint8_t (&m)[6]) {
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4],
                m[5]);
  return buf;
}

// Reads numbers and inclusive ranges, so "3-5,9" gives 3, 4, 5, 9. Both "none" and an empty text
// succeed with an empty list. On failure out has lost its old content and may hold the items read
// so far.
bool ParseNumberList(std::string_view text, uint32_t max, std::vector<uint32_t>& out) {
  out.clear();
  if (text == "none") return true;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    size_t dash = item.find('-');
    uint64_t a = 0, b = 0;
    if (!ParseUnsigned(item.substr(0, dash), max, a)) return false;
    b = a;
    if (dash != std::string_view::npos && !ParseUnsigned(item.substr(dash + 1), max, b)) {
      return false;
    }
    // The cap of 65536 entries still lets through the full range 0-65535.
    if (b < a || out.size() + (b - a + 1) > 65536) return false;
    for (uint64_t n = a; n <= b; ++n) out.push_back(static_cast<uint32_t>(n));
  }
  return true;
}

// Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined. For 24, 1 << 8 is
// 256, less one is 255, and its complement is 0xFFFFFF00.
uint32_t PrefixMask(unsigned prefix) {
  return prefix == 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1);
}

// Needs sw.ip to be final. The last four octets are the address itself, so switches with different
// addresses get different MACs, which HandleRequest relies on to tell whom a request is for. The
// first octet marks a locally administered unicast address.
void DefaultMac(SimSwitch& sw) {
  uint8_t mac[6] = {0x02,
                    0x51,
                    static_cast<uint8_t>(sw.ip >> 24),
                    static_cast<uint8_t>(sw.ip >> 16),
                    static_cast<uint8_t>(sw.ip >> 8),
                    static_cast<uint8_t>(sw.ip)};
  for (int i = 0; i < 6; ++i) sw.mac[i] = mac[i];
}

bool ApplySwitchKey(SimSwitch& sw, std::string_view key, std::string_view v, std::string& error) {
  uint64_t n = 0;
  int64_t s = 0;
  std::vector<uint32_t> list;
  // Always returns false, so "parse || bad()" yields true on success and otherwise sets the
  // message and fails.
  auto bad = [&] {
    error = "bad value for " + std::string(key) + ": \"" + std::string(v) + "\"";
    return false;
  };
  if (key == "ip") return ParseIpv4(v, sw.ip) || bad();
  if (key == "mask") return ParseIpv4(v, sw.mask) || bad();
  if (key == "prefix") {
    if (!ParseUnsigned(v, 32, n)) return bad();
    // Writes the same field as the mask key, so whichever comes later on the line decides.
    sw.mask = PrefixMask(static_cast<unsigned>(n));
    return true;
  }
  if (key == "gateway") return ParseIpv4(v, sw.gateway) || bad();
  if (key == "mac") return ParseMac(v, sw.mac) || bad();
  if (key == "revision") {
    if (!ParseUnsigned(v, 65535, n)) return bad();
    sw.revision = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "settable") {
    // Option numbers that the switch lets a change request set; "33" is bit 32, the
    // three-way IP mode choice.
    if (!ParseNumberList(v, 128, list)) return bad();
    // The new list replaces any earlier bitmap instead of adding to it.
    for (auto& w : sw.settable) w = 0;
    for (uint32_t opt : list) {
      // Options count from 1, so 0 has no bit and must be refused before the subtraction below.
      // Option 33 gives word 32 / 32 = 1, bit 0; option 128 gives word 3, bit 31.
      if (opt == 0) return bad();
      sw.settable[(opt - 1) / 32] |= 1u << ((opt - 1) % 32);
    }
    sw.sendSettable = true;
    return true;
  }
  if (key == "settable-words") {
    std::string_view rest = v;
    for (int i = 0; i < 4; ++i) {
      size_t comma = rest.find(',');
      // Exactly four words are required, checked in the same way as the dots in ParseIpv4.
      if ((i < 3) != (comma != std::string_view::npos)) return bad();
      if (!ParseUnsigned(rest.substr(0, comma), 0xFFFFFFFFu, n)) return bad();
      sw.settable[i] = static_cast<uint32_t>(n);
      rest = i < 3 ? rest.substr(comma + 1) : std::string_view{};
    }
    sw.sendSettable = true;
    return true;
  }
  if (key == "ip-mode") {
    if (v == "static") return sw.ipMode = 0, true;
    if (v == "dhcp") return sw.ipMode = 1, true;
    if (v == "bootp") return sw.ipMode = 2, true;
    if (v == "none") return sw.ipMode = 3, true;
    if (!ParseUnsigned(v, 3, n)) return bad();
    sw.ipMode = static_cast<uint16_t>(n);
    return true;
  }
  // Names are stored at any length here; BuildReply cuts them to 40, 20 and 30 bytes when it sends
  // them.
  if (key == "product") return sw.productName = v, true;
  if (key == "system") return sw.systemName = v, true;
  if (key == "system-hex") {
    // Any bytes at all (quotes, newlines, escapes, invalid UTF-8), for hostile names.
    if (v.size() % 2 != 0) return bad();
    std::string bytes;
    for (size_t i = 0; i < v.size(); i += 2) {
      // Each pair of digits is one byte, so "410a" gives the letter A and a newline.
      if (!ParseUnsigned("0x" + std::string(v.substr(i, 2)), 0xFF, n)) return bad();
      bytes += static_cast<char>(n);
    }
    return sw.systemName = bytes, true;
  }
  if (key == "location") return sw.location = v, true;
  if (key == "password") return sw.password = v, true;
  if (key == "group-interval") {
    // This range is wider than the one a change request may use, so a configured switch can start
    // with an interval that it would refuse to be given.
    if (!ParseSigned(v, -1, 0x7FFFFFFF, s)) return bad();
    sw.groupInterval = static_cast<int32_t>(s);
    return true;
  }
  if (key == "loader") return ParseBool(v, sw.loader) || bad();
  if (key == "wait-a" || key == "wait-b") {
    if (!ParseUnsigned(v, 0xFFFFFFFFu, n)) return bad();
    (key == "wait-a" ? sw.waitA : sw.waitB) = static_cast<uint32_t>(n);
    return true;
  }
  if (key == "waits") return ParseBool(v, sw.sendWaits) || bad();
  if (key == "reply") {
    if (v == "auto") return sw.route = ReplyRoute::kAuto, true;
    if (v == "unicast") return sw.route = ReplyRoute::kUnicast, true;
    if (v == "broadcast" || v == "foreign") return sw.route = ReplyRoute::kBroadcast, true;
    if (v == "multicast") return sw.route = ReplyRoute::kMulticast, true;
    return bad();
  }
  if (key == "answer-sequence") {
    if (v == "echo") return sw.answerSequence = -1, true;
    if (!ParseUnsigned(v, 65535, n)) return bad();
    sw.answerSequence = static_cast<int32_t>(n);
    return true;
  }
  if (key == "poll-reply") {
    if (!ParseUnsigned(v, 65535, n)) return bad();
    sw.pollReply = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "result") {
    // The upper limit is what fits in the reply's one result byte.
    if (!ParseSigned(v, -1, 255, s)) return bad();
    sw.forcedResult = static_cast<int>(s);
    return true;
  }
  if (key == "result-text") {
    // Giving the key is enough to turn the text on, even with an empty value.
    sw.forcedText = true;
    sw.forcedTextValue = v;
    return true;
  }
  if (key == "result-for") {
    if (!ParseNumberList(v, 65535, list)) return bad();
    // Replaces the default commands. With "none" the list is empty, and a forced result then
    // applies to no command.
    sw.forcedFor.assign(list.begin(), list.end());
    return true;
  }
  if (key == "silent") return ParseBool(v, sw.silent) || bad();
  if (key == "silent-after") {
    if (!ParseUnsigned(v, 1u << 30, n)) return bad();
    // Widened before multiplying, since 2^30 seconds in milliseconds does not fit in 32 bits.
    sw.silentAfterMs = static_cast<int64_t>(n) * 1000;
    return true;
  }
  if (key == "drop-every" || key == "tftp-drop-every") {
    if (!ParseUnsigned(v, 0xFFFFFFFFu, n)) return bad();
    (key == "drop-every" ? sw.loss : sw.tftp.loss).every = static_cast<uint32_t>(n);
    return true;
  }
  if (key == "drop" || key == "tftp-drop") {
    return ParseFraction(v, (key == "drop" ? sw.loss : sw.tftp.loss).fraction) || bad();
  }
  if (key == "seed" || key == "tftp-seed") {
    if (!ParseUnsigned(v, ~uint64_t{0}, n)) return bad();
    (key == "seed" ? sw.loss : sw.tftp.loss).seed = n;
    return true;
  }
  if (key == "dhcp-pool") return ParseIpList(v, sw.dhcpPool) || bad();
  if (key == "ip-after-upgrade") return ParseIpv4(v, sw.ipAfterUpgrade) || bad();
  if (key == "tftp-drop-data") return ParseNumberList(v, 65535, sw.tftp.dropDataBlocks) || bad();
  if (key == "tftp-drop-ack") return ParseNumberList(v, 65535, sw.tftp.dropAckBlocks) || bad();
  if (key == "tftp-silent-after" || key == "tftp-error-at") {
    // Block 0 is a real choice, so -1 is the value that turns the fault off.
    if (!ParseSigned(v, -1, 65535, s)) return bad();
    (key == "tftp-error-at" ? sw.tftp.errorAtBlock : sw.tftp.silentAfterBlock) = s;
    return true;
  }
  if (key == "tftp-error-code") {
    if (!ParseUnsigned(v, 65535, n)) return bad();
    sw.tftp.errorCode = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "tftp-error-text") return sw.tftp.errorText = v, true;
  error = "unknown key: " + std::string(key);
  return false;
}

bool SplitPairs(std::string_view line, std::vector<std::pair<std::string, std::string>>& pairs,
                std::string& error) {
  pairs.clear();
  size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < line.size()) {
    while (i < line.size() && space(line[i])) ++i;
    // A # starts a comment only where a key could begin; within a value, as in system=a#b, it is
    // kept.
    if (i >= line.size() || line[i] == '#') break;
    size_t eq = line.find('=', i);
    if (eq == std::string_view::npos) {
      error = "expected key=value near \"" + std::string(line.substr(i, 20)) + "\"";
      return false;
    }
    std::string key(line.substr(i, eq - i));
    // The search for = runs across spaces, so "foo bar=1" arrives here as the key "foo bar" and is
    // refused.
    if (key.empty() || key.find_first_of(" \t") != std::string::npos) {
      error = "bad key near \"" + std::string(line.substr(i, 20)) + "\"";
      return false;
    }
    i = eq + 1;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      // Quoted values have no escapes: the next quote ends them, so a quote inside a name needs
      // system-hex.
      size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) {
        error = "unterminated quote after " + key + "=";
        return false;
      }
      value = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !space(line[end])) ++end;
      // An unquoted value runs to the next white space and may be empty, so "location=" clears the
      // location.
      value = line.substr(i, end - i);
      i = end;
    }
    pairs.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

// Keys not on the line keep what sw already holds, so the caller's values serve as defaults. The
// MAC is an exception: without a mac key it is derived again from the address.
bool ParseSwitchLine(std::string_view line, SimSwitch& sw, std::string& error) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!SplitPairs(line, pairs, error)) return false;
  bool macGiven = false;
  for (auto& [k, v] : pairs) {
    if (!ApplySwitchKey(sw, k, v, error)) return false;
    macGiven = macGiven || k == "mac";
  }
  if (sw.ip == 0) {
    error = "a switch needs ip=";
    return false;
  }
  // Done after all pairs because ip may stand anywhere on the line.
  if (!macGiven) DefaultMac(sw);
  return true;
}

// Appends to out, so switches already there count towards the limit. On an error the switches from
// earlier lines stay in out.
bool ParseSwitchFile(std::string_view text, std::vector<SimSwitch>& out, std::string& error) {
  size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    std::vector<std::pair<std::string, std::string>> pairs;
    // This first split serves to tell blank and comment lines from real ones; ParseSwitchLine
    // splits the line again. Skipped lines still count, so error messages match the file's own
    // numbering.
    if (!SplitPairs(line, pairs, error)) {
      error = "line " + std::to_string(lineNo) + ": " + error;
      return false;
    }
    if (pairs.empty()) continue;
    if (out.size() >= kMaxSwitches) {
      error = "line " + std::to_string(lineNo) + ": more than 512 switches";
      return false;
    }
    SimSwitch sw;
    if (!ParseSwitchLine(line, sw, error)) {
      error = "line " + std::to_string(lineNo) + ": " + error;
      return false;
    }
    out.push_back(std::move(sw));
  }
  return true;
}

std::vector<SimSwitch> GenerateSwitches(const SimSwitch& tmpl, size_t count, uint32_t firstIp) {
  std::vector<SimSwitch> out;
  // A count above the limit is cut silently, so the caller may get fewer switches than it asked
  // for.
  for (size_t i = 0; i < count && i < kMaxSwitches; ++i) {
    SimSwitch sw = tmpl;
    sw.ip = firstIp + static_cast<uint32_t>(i);
    // The copied MAC would be the same in every switch, so it is derived anew once the address is
    // set.
    DefaultMac(sw);
    char number[8];
    std::snprintf(number, sizeof number, "-%03zu", i + 1);
    // A template name of up to 16 characters leaves room for the dash and three digits within the
    // 20 that a reply carries: "switch" becomes "switch-001".
    sw.systemName = (tmpl.systemName + number).substr(0, 20);
    out.push_back(std::move(sw));
  }
  return out;
}

}  // namespace quorix::sim
