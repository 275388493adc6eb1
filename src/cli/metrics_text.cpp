#include "cli/metrics_text.h"

#include "protocol/html_text.h"
#include "protocol/printable_text.h"

namespace quorix::cli {

std::string LabelValue(std::string_view text) {
  std::string out;
  for (char c : SafeText(text)) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string HtmlText(std::string_view text) {
  return HtmlEscaped(SafeText(text));
}

}  // namespace quorix::cli
