// A switch's texts on their way into the metrics and the status page. They are
// outside input: any bytes a switch, or anyone sending as one, put there.
#pragma once

#include <string>
#include <string_view>

namespace quorix::cli {

// Valid UTF-8 with no control characters: every C0 and C1 control, DEL and the
// bidirectional overrides and isolates become '?', every byte that does not begin
// or continue a valid UTF-8 sequence (overlong forms, surrogates, past U+10FFFF)
// becomes U+FFFD.
std::string SafeText(std::string_view text);

// A label value of the text formats: SafeText, then backslash, double quote and
// newline written as \\, \" and \n.
std::string LabelValue(std::string_view text);

// SafeText with &, <, >, " and ' written as HTML character references.
std::string HtmlText(std::string_view text);

}  // namespace quorix::cli
