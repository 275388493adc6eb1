// Texts written into an HTML page, in a body or in a quoted attribute value.
#pragma once

#include <string>
#include <string_view>

namespace quorix {

// text with &, <, >, " and ' written as HTML character references; every other
// byte as it is (make outside texts safe first: protocol/printable_text.h).
std::string HtmlEscaped(std::string_view text);

}  // namespace quorix
