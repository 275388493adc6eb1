// The one-page status site a switch serves for "Access web".
#pragma once

#include <string>
#include <string_view>

#include "sim_switch.h"

namespace quorix::sim {

// The whole HTTP response (status line, headers, body) to a request for any path.
std::string StatusPageResponse(const SimSwitch& sw);
std::string NotFoundResponse();

}  // namespace quorix::sim
