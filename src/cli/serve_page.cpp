/*
 * Builds the HTML status page from a PollerSnapshot, in one string and without touching the live
 * poller. The head and a summary come first, then one table row for each switch. Texts that come
 * from switches pass through HtmlText before Cell wraps them, because Cell inserts its argument as
 * it is.
 */
#include "cli/serve_page.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "cli/metrics_text.h"
#include "protocol/text_codec.h"

namespace quorix::cli {

namespace {

std::string UtcText(double unixSeconds) {
  // Drops the fraction of a second. gmtime_r then fills a local tm rather than the static one
  // gmtime shares between threads.
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return text;
}

std::string Cell(const std::string& html) {
  return "<td>" + html + "</td>";
}

}  // namespace

std::string RenderStatusPage(const PollerSnapshot& snapshot, std::string_view version) {
  // Rounded up to whole seconds, and at least 1, as a refresh of 0 would reload without pause: 500
  // ms gives 1 and 1500 ms gives 2. The summary shows this rounded number too.
  const long refresh = std::max(
      1L, static_cast<long>(std::ceil(static_cast<double>(snapshot.period.count()) / 1000.0)));
  size_t up = 0, down = 0;
  for (const WatchedSwitch& s : snapshot.switches) {
    up += s.state == SwitchState::Up;
    down += s.state == SwitchState::Down;
  }
  std::string page;
  page.reserve(300 * snapshot.switches.size() + 2048);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refresh) + "\">\n";
  page += "<title>Quorix switches</title>\n";
  page +=
      "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
      "td,th{border:1px solid #999;padding:2px 8px;text-align:left}"
      ".up{color:#060}.down{color:#a00;font-weight:bold}</style>\n";
  page += "</head>\n<body>\n<h1>Quorix switches</h1>\n";
  page += "<p id=\"summary\">" + std::to_string(snapshot.switches.size()) +
          " switches: " + std::to_string(up) + " up, " + std::to_string(down) + " down, " +
          std::to_string(snapshot.switches.size() - up - down) + " not yet polled. Polled every " +
          std::to_string(refresh) + " s.</p>\n";
  page +=
      "<table id=\"switches\">\n<thead><tr><th>IP Address</th><th>MAC Address</th>"
      "<th>System Name</th><th>Product Name</th><th>Location</th><th>State</th>"
      "<th>Last answer</th><th>Round trip</th></tr></thead>\n<tbody>\n";
  for (const WatchedSwitch& s : snapshot.switches) {
    // The state name is both the row's CSS class and its text, so renaming one in StateName also
    // means changing the style rules above.
    const char* state = StateName(s.state);
    page += "<tr class=\"" + std::string(state) + "\">";
    page += Cell(DottedText(s.ip)) + Cell(HtmlText(s.mac)) + Cell(HtmlText(s.name)) +
            Cell(HtmlText(s.product)) + Cell(HtmlText(s.location)) + Cell(state);
    page += Cell(s.lastAnswerUnixSeconds ? UtcText(*s.lastAnswerUnixSeconds) : "never");
    // Stays empty, giving a blank cell, until a round trip was measured; 0.01234 s shows as "12.3
    // ms".
    char rtt[32] = "";
    if (s.roundTripSeconds) std::snprintf(rtt, sizeof rtt, "%.1f ms", *s.roundTripSeconds * 1000);
    page += Cell(rtt);
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n<p>quorix-cli " + HtmlText(version) +
          " &middot; <a href=\"/metrics\">metrics</a></p>\n</body>\n</html>\n";
  return page;
}

}  // namespace quorix::cli
