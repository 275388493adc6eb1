#include "protocol/printable_text.h"

namespace quorix {

std::string PrintableText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsControlChar(c)) c = '?';
  return out;
}

}  // namespace quorix
