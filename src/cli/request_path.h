// The path of a request's target as the routes compare it: up to any '?', each
// %XX as the byte it stands for, an encoded NUL kept (the C string the server
// hands on ends at it, so "/metrics%00" would read as "/metrics"). A '%'
// without two hexadecimal digits stays as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorix::cli {

std::string RequestPath(std::string_view target);
// What follows the first '?' of a target, as sent (empty without one).
std::string_view RequestQuery(std::string_view target);
// The first value of key in a query ("a=1&b=x+y%21"), decoded as a form sends
// it ('+' a space, %XX its byte) and cut to maxBytes; nullopt when absent.
std::optional<std::string> QueryValue(std::string_view query, std::string_view key,
                                      size_t maxBytes);
// A text as a query value: every byte but letters, digits and "-._~" as %XX.
std::string QueryText(std::string_view text);

}  // namespace quorix::cli
