// A switch's texts on their way into the metrics and the status page. They are
// outside input: any bytes a switch, or anyone sending as one, put there.
#pragma once

#include <string>
#include <string_view>

namespace quorix::cli {

// A label value of the text formats: SafeText (protocol/printable_text.h: controls
// and bidirectional controls '?', bytes that are not UTF-8 U+FFFD), then backslash, double quote
// and newline written as \\, \" and \n.
std::string LabelValue(std::string_view text);

// SafeText with &, <, >, " and ' written as HTML character references.
std::string HtmlText(std::string_view text);

}  // namespace quorix::cli
