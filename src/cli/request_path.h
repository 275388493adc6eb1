// The path of a request's target as the routes compare it: up to any '?', each
// %XX as the byte it stands for, an encoded NUL kept (the C string the server
// hands on ends at it, so "/metrics%00" would read as "/metrics"). A '%'
// without two hexadecimal digits stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace quorix::cli {

std::string RequestPath(std::string_view target);

}  // namespace quorix::cli
