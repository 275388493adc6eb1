// The status page `serve` answers / with: plain HTML, no script, a refresh meta
// of one period; a row for each switch with its state, a strip of its last 24
// hours, its availability over them, its last change, last answer and round trip.
// A form of GET parameters filters and sorts the rows on the server, so the
// refresh keeps them.
#pragma once

#include <string>
#include <string_view>

#include "watch/poller.h"

namespace quorix::cli {

enum class PageSort { Ip, Name, State, Availability };

struct StatusPageView {
  // The time the strips end at, on the poller's clock and as Unix time.
  PollClock::time_point now{};
  double unixNow = 0;
  PageSort sort = PageSort::Ip;
  // Rows whose address, MAC, name, product or location holds this text (ASCII
  // letters in any case); all rows when empty.
  std::string filter;
  // "up", "down", "unknown", or empty for all.
  std::string state;
};

// The view a query string asks for ("sort=name&filter=core&state=down"): an
// unknown key or value is ignored, the filter is cut to kMaxFilter bytes.
inline constexpr size_t kMaxFilter = 128;
StatusPageView ParsePageQuery(std::string_view query);

std::string RenderStatusPage(const PollerSnapshot& snapshot, std::string_view version,
                             const StatusPageView& view = {});

}  // namespace quorix::cli
