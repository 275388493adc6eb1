// quorix-cli serve without the network: the escaping of switches' texts and
// what a scraper and a browser get for each request.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "cli/metrics_text.h"
#include "cli/serve_metrics.h"
#include "cli/serve_page.h"
#include "cli/serve_routes.h"
#include "watch/poller.h"

namespace quorix::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kHostile = "a\"b\\c\n<i>\x1b\xff";

TEST(ServeText, ControlsAndInvalidUtf8AreReplacedThenEscaped) {
  struct Case {
    std::string in, label, html;
  } cases[] = {
      {"core-1", "core-1", "core-1"},
      {kHostile, "a\\\"b\\\\c?<i>?\xEF\xBF\xBD", "a&quot;b\\c?&lt;i&gt;?\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // overlong '/', a surrogate, a cut sequence, past U+10FFFF: one U+FFFD a byte
      {"\xC0\xAF|\xED\xA0\x80|\xE2\x82|\xF4\x90\x80\x80",
       "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|"
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|\xEF\xBF\xBD\xEF\xBF\xBD|"
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // C1 CSI, DEL, a right-to-left override, tab, CR
      {"x\xC2\x9By\x7Fz\xE2\x80\xAEw\tv\r", "x?y?z?w?v?", "x?y?z?w?v?"},
      {"Tom & Jerry's", "Tom & Jerry's", "Tom &amp; Jerry&#39;s"},
      {std::string("nul\0end", 7), "nul?end", "nul?end"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LabelValue(c.in), c.label) << c.in;
    EXPECT_EQ(HtmlText(c.in), c.html) << c.in;
  }
}

// A switch's answer to a poll as the reader makes it.
ManagementReply Answer(const std::string& mac, const std::string& name) {
  ManagementReply reply;
  DeviceRecord& r = reply.record;
  std::strncpy(r.macText, mac.c_str(), sizeof r.macText - 1);
  std::memcpy(r.systemName, name.data(), std::min(name.size(), sizeof r.systemName - 1));
  std::strncpy(r.productName, "QS-2400", sizeof r.productName - 1);
  std::strncpy(r.location, "rack 4", sizeof r.location - 1);
  r.ipMode = kIpDhcp;
  r.versionMajor = 2;
  r.versionMinor = 1;
  r.versionRevision = 2;
  reply.command = kReplyDiscovery;
  return reply;
}

constexpr uint32_t kA = 0x0A4D0101, kB = 0x0A4D0102;

PollerSnapshot TwoSwitches() {
  Poller p(seconds(15), seconds(3));
  p.onTextsChanged = MakeSwitchLabels;
  const auto t = PollClock::time_point(seconds(50));
  p.SetListed({{kA, "", ""}, {kB, "02510a4d0102", "edge"}});
  p.Due(t);
  p.OnReply(Answer("02510a4d0101", kHostile), kA, t + milliseconds(5), 1766000000.25);
  p.Due(t + seconds(3));
  return p.Snapshot();
}

TEST(ServeMetrics, TheTextFormatAsAScraperReadsIt) {
  EXPECT_EQ(
      RenderMetrics(TwoSwitches(), "1.17", MetricsFormat::Text004),
      R"(# HELP quorix_switch_up Whether the switch answered in its last round of polls (1) or not (0).
# TYPE quorix_switch_up gauge
quorix_switch_up{mac="02510a4d0101",ip="10.77.1.1",name="a\"b\\c?<i>?)"
      "\xEF\xBF\xBD"
      R"("} 1
quorix_switch_up{mac="02510a4d0102",ip="10.77.1.2",name="edge"} 0
# HELP quorix_switch_info What the switch last said of itself.
# TYPE quorix_switch_info gauge
quorix_switch_info{mac="02510a4d0101",ip="10.77.1.1",name="a\"b\\c?<i>?)"
      "\xEF\xBF\xBD"
      R"(",product="QS-2400",location="rack 4",ip_mode="DHCP",protocol_version="2.001.002"} 1
quorix_switch_info{mac="02510a4d0102",ip="10.77.1.2",name="edge",product="",location="",ip_mode="",protocol_version=""} 1
# HELP quorix_switch_last_answer_timestamp_seconds When the switch last answered, in seconds since the epoch.
# TYPE quorix_switch_last_answer_timestamp_seconds gauge
quorix_switch_last_answer_timestamp_seconds{mac="02510a4d0101",ip="10.77.1.1",name="a\"b\\c?<i>?)"
      "\xEF\xBF\xBD"
      R"("} 1766000000.250
# HELP quorix_switch_round_trip_seconds From the last poll the switch answered to its answer.
# TYPE quorix_switch_round_trip_seconds gauge
quorix_switch_round_trip_seconds{mac="02510a4d0101",ip="10.77.1.1",name="a\"b\\c?<i>?)"
      "\xEF\xBF\xBD"
      R"("} 0.005000
# HELP quorix_switch_state_changes_total Changes between up and down since serve started.
# TYPE quorix_switch_state_changes_total counter
quorix_switch_state_changes_total{mac="02510a4d0101",ip="10.77.1.1",name="a\"b\\c?<i>?)"
      "\xEF\xBF\xBD"
      R"("} 0
quorix_switch_state_changes_total{mac="02510a4d0102",ip="10.77.1.2",name="edge"} 0
# HELP quorix_switch_mac_conflict Whether another switch, watched or a candidate, gives this switch's MAC (1) or not (0).
# TYPE quorix_switch_mac_conflict gauge
quorix_switch_mac_conflict{mac="02510a4d0101",ip="10.77.1.1",name="a\"b\\c?<i>?)"
      "\xEF\xBF\xBD"
      R"("} 0
quorix_switch_mac_conflict{mac="02510a4d0102",ip="10.77.1.2",name="edge"} 0
# HELP quorix_switches Watched switches by state.
# TYPE quorix_switches gauge
quorix_switches{state="up"} 1
quorix_switches{state="down"} 1
quorix_switches{state="unknown"} 0
# HELP quorix_found_candidates Unwatched addresses that answered a discovery, waiting for the next one.
# TYPE quorix_found_candidates gauge
quorix_found_candidates 0
# HELP quorix_found_switches_forgotten_total Found switches and candidates forgotten since serve started.
# TYPE quorix_found_switches_forgotten_total counter
quorix_found_switches_forgotten_total 0
# HELP quorix_found_answers_refused_total Answers from unwatched addresses dropped while the found switches were full.
# TYPE quorix_found_answers_refused_total counter
quorix_found_answers_refused_total 0
# HELP quorix_poll_duration_seconds From the last finished round's first poll to the last answer it got.
# TYPE quorix_poll_duration_seconds gauge
quorix_poll_duration_seconds 0.005000
# HELP quorix_monitor_file_ok Whether the watched switches are the Monitor List file's (1), or those of its last usable reading, kept while it is gone, unreadable or no Monitor List (0).
# TYPE quorix_monitor_file_ok gauge
quorix_monitor_file_ok 1
# HELP quorix_build_info The version of quorix-cli serving these metrics.
# TYPE quorix_build_info gauge
quorix_build_info{version="1.17"} 1
)");
}

TEST(ServeMetrics, OpenMetricsNamesItsFamiliesAndEnds) {
  const std::string om = RenderMetrics(TwoSwitches(), "1.17", MetricsFormat::OpenMetrics);
  for (const char* line :
       {"# TYPE quorix_switch_state_changes counter\n", "# TYPE quorix_switch info\n",
        "# TYPE quorix_build info\n", "quorix_build_info{version=\"1.17\"} 1\n",
        "quorix_switch_state_changes_total{mac=\"02510a4d0102\",ip=\"10.77.1.2\",name=\"edge\"} "
        "0\n"}) {
    EXPECT_NE(om.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(om.ends_with("\n# EOF\n"));
  EXPECT_EQ(om.find("_total counter"), std::string::npos);
}

TEST(ServeMetrics, AcceptHeaderPicksTheFormat) {
  struct Case {
    const char* accept;
    MetricsFormat format;
  } cases[] = {
      {"", MetricsFormat::Text004},
      {"text/plain;version=0.0.4;q=1,*/*;q=0.1", MetricsFormat::Text004},
      {"application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;"
       "q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1",
       MetricsFormat::OpenMetrics},
      {"Application/OpenMetrics-Text; q=0.5", MetricsFormat::OpenMetrics},
      {"application/openmetrics-text;q=0, text/plain", MetricsFormat::Text004},
      {"application/openmetrics-textual", MetricsFormat::Text004},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseMetricsFormat(c.accept), c.format) << c.accept;
  EXPECT_STREQ(MetricsContentType(MetricsFormat::Text004),
               "text/plain; version=0.0.4; charset=utf-8");
  EXPECT_STREQ(MetricsContentType(MetricsFormat::OpenMetrics),
               "application/openmetrics-text; version=1.0.0; charset=utf-8");
}

TEST(ServeRoutes, EachPathItsAnswerAndNothingElse) {
  int snapshots = 0;
  auto snapshot = [&] {
    ++snapshots;
    return TwoSwitches();
  };
  struct Case {
    const char* method;
    const char* path;
    bool polling;
    int status;
    const char* type;
  } cases[] = {
      {"GET", "/metrics", true, 200, "text/plain; version=0.0.4; charset=utf-8"},
      {"GET", "/", true, 200, "text/html; charset=utf-8"},
      {"HEAD", "/", true, 200, "text/html; charset=utf-8"},
      {"GET", "/healthz", true, 200, "text/plain; charset=utf-8"},
      {"GET", "/healthz", false, 503, "text/plain; charset=utf-8"},
      {"GET", "/metrics/", true, 404, "text/plain; charset=utf-8"},
      {"GET", "/index.html", true, 404, "text/plain; charset=utf-8"},
      {"POST", "/metrics", true, 405, "text/plain; charset=utf-8"},
      {"PUT", "/", true, 405, "text/plain; charset=utf-8"},
      {"DELETE", "/healthz", true, 405, "text/plain; charset=utf-8"},
  };
  for (const Case& c : cases) {
    HttpAnswer a = RouteServeRequest({c.method, c.path, ""}, snapshot, "1.17", c.polling);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(a.contentType, c.type) << c.method << " " << c.path;
    EXPECT_EQ(a.allow, c.status == 405 ? "GET, HEAD" : "") << c.method << " " << c.path;
  }
  EXPECT_EQ(snapshots, 3);  // only the metrics and the page read the switches
}

TEST(ServePage, RowsWithEscapedTextsARefreshAndNoScript) {
  const std::string page = RenderStatusPage(TwoSwitches(), "1.17");
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"15\">"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"up\"><td>10.77.1.1</td><td>02510a4d0101</td><td>a&quot;b\\c?"
                      "&lt;i&gt;?\xEF\xBF\xBD</td><td>QS-2400</td><td>rack 4</td><td>up</td>"
                      "<td>2025-12-17 19:33:20 UTC</td><td>5.0 ms</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<tr class=\"down\"><td>10.77.1.2</td><td>02510a4d0102</td><td>edge</td>"
                      "<td></td><td></td><td>down</td><td>never</td><td></td></tr>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace quorix::cli
