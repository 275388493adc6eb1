/*
 * Builds the status page as one string of HTML from a snapshot of the poller and a view read from
 * the request's query. Rendering counts the states, picks and sorts the rows the view lets
 * through, and writes a form and links that carry the view on to the next request. Rows are
 * pointers into the snapshot, which has to stay unchanged until the page is done. The view also
 * brings one moment on two clocks, by which the history's times become calendar times.
 */
#include "cli/serve_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>

#include "cli/metrics_text.h"
#include "cli/request_path.h"
#include "protocol/text_codec.h"

namespace quorix::cli {

namespace {

// The strip's width in pixels whatever the buckets' count.
constexpr int kStripPixels = 288;

// The fraction of a second is dropped. The buffer takes 31 characters and the closing zero, of
// which the default format fills 23; a format that does not fit would leave the content undefined.
std::string UtcText(double unixSeconds, const char* format = "%Y-%m-%d %H:%M:%S UTC") {
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// The text goes in as HTML, so a caller has to pass foreign text through HtmlText first.
void Cell(std::string& page, std::string_view html) {
  page += "<td>";
  page += html;
  page += "</td>";
}

// A time of the poller's clock as Unix time, through the view's pair of nows.
double UnixOf(const StatusPageView& view, PollClock::time_point t) {
  // With unixNow 1000 and t 5 s before now this gives 995; a t after now gives a time ahead of
  // unixNow.
  return view.unixNow - std::chrono::duration<double>(view.now - t).count();
}

// Changes ASCII letters alone, so the bytes of a UTF-8 character stay as they are whatever the
// locale.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Holds(std::string_view text, std::string_view lowerNeedle) {
  if (lowerNeedle.size() > text.size()) return false;
  for (size_t i = 0; i + lowerNeedle.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < lowerNeedle.size() && Lower(text[i + k]) == lowerNeedle[k]) ++k;
    if (k == lowerNeedle.size()) return true;
  }
  return false;
}

// The state and the needle both have to fit, and an empty one lets everything through. The needle
// may be anywhere in a field: 1.2 finds 10.1.2.3.
bool Shown(const WatchedSwitch& s, const StatusPageView& view, const std::string& needle) {
  if (!view.state.empty() && view.state != StateName(s.state)) return false;
  if (needle.empty()) return true;
  return Holds(DottedText(s.ip), needle) || Holds(s.mac, needle) || Holds(s.name, needle) ||
         Holds(s.product, needle) || Holds(s.location, needle);
}

// Down first, then the not yet judged, then up.
int StateOrder(SwitchState s) {
  return s == SwitchState::Down ? 0 : s == SwitchState::Unknown ? 1 : 2;
}

// The sorts are stable, so switches with equal keys keep the snapshot's order. Names compare byte
// by byte, with ASCII capitals ahead of small letters.
void Sort(std::vector<const WatchedSwitch*>& rows, const StatusPageView& view) {
  const auto by = [&](auto key) {
    std::stable_sort(rows.begin(), rows.end(), [&](const WatchedSwitch* a, const WatchedSwitch* b) {
      return key(*a) < key(*b);
    });
  };
  switch (view.sort) {
    case PageSort::Ip:
      break;  // the snapshot's order
    case PageSort::Name:
      by([](const WatchedSwitch& s) -> const std::string& { return s.name; });
      break;
    case PageSort::State:
      by([](const WatchedSwitch& s) { return StateOrder(s.state); });
      break;
    case PageSort::Availability: {
      // Lowest first; none judged last. Each found once, not once a comparison.
      std::vector<std::pair<double, const WatchedSwitch*>> keyed;
      keyed.reserve(rows.size());
      // An availability of 1 is 100 %, so 2.0 puts a switch without one behind those.
      for (const WatchedSwitch* s : rows)
        keyed.emplace_back(s->history.Availability(view.now).value_or(2.0), s);
      std::stable_sort(keyed.begin(), keyed.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].second;
      break;
    }
  }
}

const char* SortKey(PageSort s) {
  switch (s) {
    case PageSort::Name:
      return "name";
    case PageSort::State:
      return "state";
    case PageSort::Availability:
      return "availability";
    case PageSort::Ip:
      break;
  }
  return "ip";
}

// A run of buckets of one state as one span, its title the run's times.
void Strip(std::string& page, const WatchedSwitch& s, const StatusPageView& view, int buckets) {
  // The division drops the remainder, so the strip fills its width only when the count divides
  // 288: 96 buckets get 3 px each. The count has to be from 1 to 288, as 0 cannot be divided by
  // and more would leave 0 px.
  const int pixels = kStripPixels / buckets;
  page += "<td class=\"strip\">";
  // back counts down from the oldest bucket to 0, the newest. For up, up, down, up the spans start
  // at back 3, 1 and 0 with runs of 2, 1 and 1; a run is at least 1, so the loop ends.
  for (int back = buckets - 1; back >= 0;) {
    const BucketState state = s.history.Bucket(view.now, back);
    int run = 1;
    while (back - run >= 0 && s.history.Bucket(view.now, back - run) == state) ++run;
    const double from = UnixOf(view, s.history.BucketStart(view.now, back));
    // A run ends where the next newer bucket starts, which for the last run is back -1.
    const double to = UnixOf(view, s.history.BucketStart(view.now, back - run));
    page += "<span class=\"h-";
    page += BucketStateName(state);
    page += "\" style=\"width:" + std::to_string(run * pixels) + "px\" title=\"";
    page += UtcText(from, "%Y-%m-%d %H:%M") + " to " + UtcText(to, "%H:%M UTC") + ": ";
    page += BucketStateName(state);
    page += "\"></span>";
    back -= run;
  }
  page += "</td>";
}

std::string AvailabilityText(std::optional<double> a) {
  if (!a) return "";
  if (*a >= 1.0) return "100 %";
  char text[32];
  // Cut, not rounded: 99.999 % is no 100 %.
  std::snprintf(text, sizeof text, "%.2f %%", std::floor(*a * 10000.0) / 100.0);
  return text;
}

}  // namespace

// A missing or unknown value leaves the view's default. Only sort, filter and state are taken from
// the query; now and unixNow are the caller's to fill in before rendering.
StatusPageView ParsePageQuery(std::string_view query) {
  StatusPageView view;
  if (auto sort = QueryValue(query, "sort", 16)) {
    for (PageSort s : {PageSort::Ip, PageSort::Name, PageSort::State, PageSort::Availability})
      if (*sort == SortKey(s)) view.sort = s;
  }
  if (auto filter = QueryValue(query, "filter", kMaxFilter)) view.filter = std::move(*filter);
  if (auto state = QueryValue(query, "state", 16)) {
    if (*state == "up" || *state == "down" || *state == "unknown") view.state = *state;
  }
  return view;
}

std::string RenderStatusPage(const PollerSnapshot& snapshot, std::string_view version,
                             const StatusPageView& view) {
  // The period in milliseconds is rounded up to whole seconds, 2500 to 3, and kept at 1 or more,
  // since a refresh of 0 would reload the page without pause.
  const long refresh = std::max(
      1L, static_cast<long>(std::ceil(static_cast<double>(snapshot.period.count()) / 1000.0)));
  // Counted over the whole snapshot, so the summary does not change with the filter; what is
  // neither up nor down is given as not yet polled.
  size_t up = 0, down = 0;
  for (const WatchedSwitch& s : snapshot.switches) {
    up += s.state == SwitchState::Up;
    down += s.state == SwitchState::Down;
  }
  std::string needle = view.filter;
  for (char& c : needle) c = Lower(c);
  std::vector<const WatchedSwitch*> rows;
  rows.reserve(snapshot.switches.size());
  for (const WatchedSwitch& s : snapshot.switches)
    if (Shown(s, view, needle)) rows.push_back(&s);
  Sort(rows, view);
  const int buckets = SwitchHistory::SpanBuckets(snapshot.period);

  std::string page;
  page.reserve(600 * rows.size() + 4096);
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(refresh) + "\">\n";
  page += "<title>Quorix switches</title>\n";
  page +=
      "<style>body{font-family:sans-serif}table{border-collapse:collapse}"
      "td,th{border:1px solid #999;padding:2px 8px;text-align:left}"
      ".up{color:#060}.down{color:#a00;font-weight:bold}"
      "td.strip{white-space:nowrap;font-size:0}"
      "td.strip span{display:inline-block;height:14px}"
      ".h-up{background:#4a4}.h-down{background:#d22}.h-mixed{background:#e90}"
      ".h-unknown{background:#ddd}form{margin:0 0 8px}</style>\n";
  page += "</head>\n<body>\n<h1>Quorix switches</h1>\n";
  page += "<p id=\"summary\">" + std::to_string(snapshot.switches.size()) +
          " switches: " + std::to_string(up) + " up, " + std::to_string(down) + " down, " +
          std::to_string(snapshot.switches.size() - up - down) + " not yet polled. Polled every " +
          std::to_string(refresh) + " s.</p>\n";

  // The form sends GET parameters: the refresh reloads the same address, so it keeps them.
  page +=
      "<form id=\"view\" method=\"get\" action=\"/\"><label>Filter <input type=\"search\" "
      "name=\"filter\" maxlength=\"" +
      std::to_string(kMaxFilter) + "\" value=\"" + HtmlText(view.filter) +
      "\"></label> <label>State <select name=\"state\">";
  for (const char* s : {"", "down", "unknown", "up"}) {
    page += "<option value=\"" + std::string(s) + "\"" + (view.state == s ? " selected" : "") +
            ">" + (*s ? s : "all") + "</option>";
  }
  page += "</select></label> <label>Sort <select name=\"sort\">";
  static constexpr std::pair<PageSort, const char*> kSorts[] = {
      {PageSort::Ip, "IP address"},
      {PageSort::Name, "system name"},
      {PageSort::State, "state, down first"},
      {PageSort::Availability, "availability, lowest first"}};
  for (auto [sort, text] : kSorts) {
    page += "<option value=\"" + std::string(SortKey(sort)) + "\"" +
            (view.sort == sort ? " selected" : "") + ">" + text + "</option>";
  }
  page += "</select></label> <button type=\"submit\">Show</button></form>\n";
  if (rows.size() != snapshot.switches.size())
    page += "<p id=\"shown\">" + std::to_string(rows.size()) + " of " +
            std::to_string(snapshot.switches.size()) + " switches shown.</p>\n";

  // A sortable column's title links to the same view sorted by it.
  const std::string keep =
      "&amp;state=" + QueryText(view.state) + "&amp;filter=" + QueryText(view.filter);
  // Without a sort the title is plain text. keep goes into an href attribute, hence its escaped
  // ampersands, and leaves out the view's present sort because the link sets its own.
  const auto th = [&](const char* title, std::optional<PageSort> sort) {
    if (!sort) return std::string("<th>") + title + "</th>";
    return std::string("<th><a href=\"/?sort=") + SortKey(*sort) + keep + "\">" + title +
           "</a></th>";
  };
  // The eleven titles stand in the order of the cells written for a row below, so a column has to
  // be added in both places.
  page += "<table id=\"switches\">\n<thead><tr>" + th("IP Address", PageSort::Ip) +
          th("MAC Address", {}) + th("System Name", PageSort::Name) + th("Product Name", {}) +
          th("Location", {}) + th("State", PageSort::State) + th("Last 24 hours", {}) +
          th("Availability", PageSort::Availability) + th("Last change", {}) +
          th("Last answer", {}) + th("Round trip", {}) + "</tr></thead>\n<tbody>\n";
  for (const WatchedSwitch* row : rows) {
    const WatchedSwitch& s = *row;
    const char* state = StateName(s.state);
    page += "<tr class=\"";
    page += state;
    page += "\">";
    Cell(page, DottedText(s.ip));
    Cell(page, HtmlText(s.mac));
    Cell(page, HtmlText(s.name));
    Cell(page, HtmlText(s.product));
    Cell(page, HtmlText(s.location));
    Cell(page, state);
    Strip(page, s, view, buckets);
    Cell(page, AvailabilityText(s.history.Availability(view.now)));
    const auto change = s.history.LastChange();
    // The last change is a time of the poller's clock and needs UnixOf, while the last answer is
    // already in Unix time.
    Cell(page, change ? UtcText(UnixOf(view, *change)) : "");
    Cell(page, s.lastAnswerUnixSeconds ? UtcText(*s.lastAnswerUnixSeconds) : "never");
    // Stays an empty cell without a round trip; 0.0123 s is shown as 12.3 ms.
    char rtt[32] = "";
    if (s.roundTripSeconds) std::snprintf(rtt, sizeof rtt, "%.1f ms", *s.roundTripSeconds * 1000);
    Cell(page, rtt);
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n<p>quorix-cli " + HtmlText(version) +
          " &middot; <a href=\"/metrics\">metrics</a></p>\n</body>\n</html>\n";
  return page;
}

}  // namespace quorix::cli
