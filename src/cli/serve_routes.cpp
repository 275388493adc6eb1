/*
 * Answers one request by its path and method, with no I/O of its own. The page and the metrics
 * come through the callbacks, so a request that is refused or only asks for health costs neither a
 * snapshot nor a metrics text.
 */
#include "cli/serve_routes.h"

#include "cli/serve_page.h"

namespace quorix::cli {

HttpAnswer RouteServeRequest(const HttpRequest& request,
                             const std::function<PollerSnapshot()>& snapshot,
                             const std::function<std::string(MetricsFormat)>& metrics,
                             std::string_view version, bool polling) {
  HttpAnswer answer;
  const std::string_view path = request.path;
  if (path != "/metrics" && path != "/" && path != "/healthz") {
    answer.status = 404;
    answer.body = "not found\n";
    return answer;
  }
  // The path is judged first: a POST to an unknown path gets 404, a POST to /metrics 405 with the
  // allowed methods. HEAD goes on exactly as GET does, body included.
  if (request.method != "GET" && request.method != "HEAD") {
    answer.status = 405;
    answer.allow = "GET, HEAD";
    answer.body = "read-only: GET or HEAD\n";
    return answer;
  }
  if (path == "/healthz") {
    answer.status = polling ? 200 : 503;
    answer.body = polling ? "ok\n" : "polling stalled\n";
  } else if (path == "/metrics") {
    const MetricsFormat format = ChooseMetricsFormat(request.accept);
    answer.contentType = MetricsContentType(format);
    answer.body = metrics(format);
  } else {
    answer.contentType = "text/html; charset=utf-8";
    StatusPageView view = ParsePageQuery(request.query);
    view.now = PollClock::now();
    // The page needs both clocks, read together: poll times are steady-clock points, last answers
    // are Unix seconds.
    view.unixNow =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    answer.body = RenderStatusPage(snapshot(), version, view);
  }
  return answer;
}

}  // namespace quorix::cli
