// What `serve` answers each request with. Read-only: GET and HEAD of /metrics,
// / and /healthz; any other path 404, any other method 405.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "cli/http_server.h"
#include "cli/serve_metrics.h"
#include "watch/poller.h"

namespace quorix::cli {

// snapshot is called only for the page, metrics only for /metrics; polling
// tells whether the poll loop still runs on time (/healthz is 503 otherwise).
HttpAnswer RouteServeRequest(const HttpRequest& request,
                             const std::function<PollerSnapshot()>& snapshot,
                             const std::function<std::string(MetricsFormat)>& metrics,
                             std::string_view version, bool polling);

}  // namespace quorix::cli
