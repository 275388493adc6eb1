// What `serve` answers each request with. Read-only: GET and HEAD of /metrics,
// / and /healthz; any other path 404, any other method 405.
#pragma once

#include <functional>
#include <string_view>

#include "cli/http_server.h"
#include "watch/poller.h"

namespace quorix::cli {

// snapshot is called only for a page that shows the switches; polling tells
// whether the poll loop still runs on time (/healthz is 503 otherwise).
HttpAnswer RouteServeRequest(const HttpRequest& request,
                             const std::function<PollerSnapshot()>& snapshot,
                             std::string_view version, bool polling);

}  // namespace quorix::cli
