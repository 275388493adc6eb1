// The status page `serve` answers / with: plain HTML, no script, a refresh meta
// of one period; a row for each switch with its state, last answer and round trip.
#pragma once

#include <string>
#include <string_view>

#include "watch/poller.h"

namespace quorix::cli {

std::string RenderStatusPage(const PollerSnapshot& snapshot, std::string_view version);

}  // namespace quorix::cli
