// quorix-cli serve without the network: the escaping of switches' texts, what
// a scraper and a browser get for each request, when a request that does not
// come whole in time has its connection cut, and where systemd is told.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <tuple>

#include "cli/metrics_text.h"
#include "cli/request_deadlines.h"
#include "cli/request_path.h"
#include "cli/serve_metrics.h"
#include "cli/serve_page.h"
#include "cli/serve_routes.h"
#include "cli/service_notify.h"
#include "protocol/text_codec.h"
#include "support/switch_answer.h"
#include "watch/poller.h"

namespace quorix::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One text with each kind of trouble: a quote, a backslash, a newline, markup, ESC and the byte
// 0xFF, which no UTF-8 text holds. The metrics, the page and the day of rounds below all take it
// as a switch's name, so their escaping is checked through the whole rendering and not only in the
// two text functions.
const std::string kHostile = "a\"b\\c\n<i>\x1b\xff";

// Both functions get the same input, so label and html differ only by escaping: a label puts a
// backslash before quotes and backslashes, HTML uses entities. Replacement comes first, which is
// why a newline ends as '?' in a label and not as a backslash and an n.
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
  // A control character becomes one '?' even when it takes several bytes, as the right-to-left
  // override does with three, while malformed input gives one U+FFFD for each byte.
  for (const Case& c : cases) {
    EXPECT_EQ(LabelValue(c.in), c.label) << c.in;
    EXPECT_EQ(HtmlText(c.in), c.html) << c.in;
  }
}

using test::SwitchAnswer;

// Addresses as numbers with the first octet highest: the bytes 0x0A, 0x4D, 0x01, 0x01 of kA read
// 10, 77, 1, 1. Adding 1 gives the next address.
constexpr uint32_t kA = 0x0A4D0101, kB = 0x0A4D0102;

// One finished round with both outcomes: A answers after 5 ms and is up, B stays silent and is
// down. The page tests and the route test read this snapshot, so a change of its times or names
// changes their texts too.
PollerSnapshot TwoSwitches() {
  Poller p(seconds(15), seconds(3));
  // The hook is in place before SetListed because a listed switch needs its label before any
  // answer; B never gives one here and still has its series.
  p.onTextsChanged = MakeSwitchLabels;
  const auto t = PollClock::time_point(seconds(50));
  p.SetListed({{kA, "", ""}, {kB, "02510a4d0102", "edge"}});
  p.Due(t);
  // Two clocks go in. The poll clock gives the round trip, 5 ms after the poll, and the Unix time
  // gives the moment shown as the last answer, 1766000000.25.
  p.OnReply(SwitchAnswer("02510a4d0101", kHostile), kA, t + milliseconds(5), 1766000000.25);
  // The wait for answers is 3 s, so this call ends the round; without it B would not yet be judged
  // down.
  p.Due(t + seconds(3));
  return p.Snapshot();
}

// The metrics of a poller as a scrape renders them.
std::string Scrape(const Poller& p, MetricsFormat format = MetricsFormat::Text004,
                   MetricsRenderer* kept = nullptr) {
  // Rendering takes two steps: the poller fills the samples, then a renderer turns them into text.
  // The round's Unix time is set by hand, because the poller's samples are only one part of the
  // input.
  MetricsInput in;
  p.TakeSamples(in.poller);
  in.lastRoundUnixSeconds = 1766000003.5;
  MetricsRenderer fresh;
  // Both branches are lvalues of one type, so Render works on the caller's own renderer and not on
  // a copy. That lets kept lines and the RenderedLast count survive from one scrape to the next;
  // without a kept renderer everything is made anew.
  return (kept ? *kept : fresh).Render(in, "1.17", format);
}

// The same steps as TwoSwitches, ending in a scrape and not in a snapshot, so the page and the
// metrics describe one state. Change the two together.
std::string TwoSwitchesMetrics(MetricsFormat format) {
  Poller p(seconds(15), seconds(3));
  p.onTextsChanged = MakeSwitchLabels;
  const auto t = PollClock::time_point(seconds(50));
  p.SetListed({{kA, "", ""}, {kB, "02510a4d0102", "edge"}});
  p.Due(t);
  p.OnReply(SwitchAnswer("02510a4d0101", kHostile), kA, t + milliseconds(5), 1766000000.25);
  p.Due(t + seconds(3));
  return Scrape(p, format);
}

// The whole text is compared, so the order of families, the number of decimals and the missing
// lines count as well. B has no last answer or round trip line because it never answered. Both
// change counters are 0: going from unknown to a first state is not a change. The raw string is
// interrupted for U+FFFD because escapes mean nothing inside it.
TEST(ServeMetrics, TheTextFormatAsAScraperReadsIt) {
  EXPECT_EQ(
      TwoSwitchesMetrics(MetricsFormat::Text004),
      R"(# HELP quorix_switch_up Whether the switch answered in its last round of polls (1) or not (0).
# TYPE quorix_switch_up gauge
quorix_switch_up{switch="02510a4d0101"} 1
quorix_switch_up{switch="02510a4d0102"} 0
# HELP quorix_switch_info What the switch last said of itself.
# TYPE quorix_switch_info gauge
quorix_switch_info{switch="02510a4d0101",mac="02510a4d0101",ip="10.77.1.1",name="a\"b\\c?<i>?)"
      "\xEF\xBF\xBD"
      R"(",product="QS-2400",location="rack 4",ip_mode="DHCP",protocol_version="2.001.002"} 1
quorix_switch_info{switch="02510a4d0102",mac="02510a4d0102",ip="10.77.1.2",name="edge",product="",location="",ip_mode="",protocol_version=""} 1
# HELP quorix_switch_last_answer_timestamp_seconds When the switch last answered, in seconds since the epoch.
# TYPE quorix_switch_last_answer_timestamp_seconds gauge
quorix_switch_last_answer_timestamp_seconds{switch="02510a4d0101"} 1766000000.250
# HELP quorix_switch_round_trip_seconds From the last poll the switch answered to its answer.
# TYPE quorix_switch_round_trip_seconds gauge
quorix_switch_round_trip_seconds{switch="02510a4d0101"} 0.005000
# HELP quorix_switch_state_changes_total Changes between up and down since serve started.
# TYPE quorix_switch_state_changes_total counter
quorix_switch_state_changes_total{switch="02510a4d0101"} 0
quorix_switch_state_changes_total{switch="02510a4d0102"} 0
# HELP quorix_switch_mac_conflict Whether another switch, watched or a candidate, gives this switch's MAC (1) or not (0).
# TYPE quorix_switch_mac_conflict gauge
quorix_switch_mac_conflict{switch="02510a4d0101"} 0
quorix_switch_mac_conflict{switch="02510a4d0102"} 0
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
# HELP quorix_last_round_timestamp_seconds When the last round of polls was judged, in seconds since the epoch.
# TYPE quorix_last_round_timestamp_seconds gauge
quorix_last_round_timestamp_seconds 1766000003.500
# HELP quorix_poll_interval_seconds The period of the rounds of polls.
# TYPE quorix_poll_interval_seconds gauge
quorix_poll_interval_seconds 15.000
# HELP quorix_poll_loop_stalled Whether the poll loop has stalled or cannot poll (1), as /healthz answers 503, or runs (0).
# TYPE quorix_poll_loop_stalled gauge
quorix_poll_loop_stalled 0
# HELP quorix_monitor_file_ok Whether the watched switches are the Monitor List file's (1), or those of its last usable reading, kept while it is gone, unreadable or no Monitor List (0).
# TYPE quorix_monitor_file_ok gauge
quorix_monitor_file_ok 1
# HELP quorix_build_info The version of quorix-cli serving these metrics.
# TYPE quorix_build_info gauge
quorix_build_info{version="1.17"} 1
)");
}

// In OpenMetrics the TYPE line names the family without the sample's suffix: the family
// quorix_switch_state_changes has samples ending in _total, and quorix_build has
// quorix_build_info.
TEST(ServeMetrics, OpenMetricsNamesItsFamiliesAndEnds) {
  const std::string om = TwoSwitchesMetrics(MetricsFormat::OpenMetrics);
  for (const char* line :
       {"# TYPE quorix_switch_state_changes counter\n", "# TYPE quorix_switch info\n",
        "# TYPE quorix_build info\n", "quorix_build_info{version=\"1.17\"} 1\n",
        "quorix_switch_state_changes_total{switch=\"02510a4d0102\"} 0\n"}) {
    EXPECT_NE(om.find(line), std::string::npos) << line;
  }
  // The format demands the EOF mark as the last line, so finding it somewhere in the text would
  // not be enough.
  EXPECT_TRUE(om.ends_with("\n# EOF\n"));
  // The other half of the suffix rule: no counter's TYPE line may still carry _total.
  EXPECT_EQ(om.find("_total counter"), std::string::npos);
}

// The switch label of each watched switch's up line, by address.
std::map<uint32_t, std::string> SeriesNames(const Poller& p) {
  // Names are read from the rendered text and not from the poller, so the tests see what a scraper
  // would. Each info line is found by its MAC and address, and the switch label is what stands
  // before them.
  std::map<uint32_t, std::string> out;
  const std::string text = Scrape(p);
  for (const auto& [ip, s] : p.Switches()) {
    const std::string info = "quorix_switch_info{switch=\"";
    // The address is needed in the search because two switches can give one MAC, and its closing
    // quote keeps an address ending in .1 from matching one ending in .10.
    const std::string at = "\",mac=\"" + s.mac + "\",ip=\"" + DottedText(ip) + "\"";
    const size_t end = text.find(at);
    // A switch without an info line is left out, so comparing the whole map also shows a missing
    // series.
    if (end == std::string::npos) continue;
    // Searching backwards from the match finds the nearest info prefix, which is the one on the
    // same line; a forward search would stop at the first switch's line.
    const size_t start = text.rfind(info, end) + info.size();
    out[ip] = text.substr(start, end - start);
  }
  return out;
}

// A series name is the switch's MAC once one is known and its address until then. The steps go
// through the events that could change it: a first answer, a rename, a listing at two addresses,
// and a move made in one reading of the list.
TEST(ServeMetrics, ASwitchKeepsItsSeriesThroughRenamesAndMoves) {
  constexpr uint32_t kC = 0x0A4D0103, kD = 0x0A4D0104;
  Poller p(seconds(15), seconds(3));
  p.onTextsChanged = MakeSwitchLabels;
  auto t = PollClock::time_point(seconds(50));
  // A: no MAC listed; B: the file's MAC, upper case; C: a MAC the file garbled.
  p.SetListed({{kA, "", "a"}, {kB, "02510A4D0102", "b"}, {kC, "02510a4d01", "c"}});
  // Before any answer only the list can name a switch. B's MAC is brought to lower case, while C's
  // has ten digits where a MAC has twelve, so C goes by its address as A does.
  EXPECT_EQ(SeriesNames(p), (std::map<uint32_t, std::string>{
                                {kA, "10.77.1.1"}, {kB, "02510a4d0102"}, {kC, "10.77.1.3"}}));
  p.Due(t);
  p.OnReply(SwitchAnswer("02510a4d0101", "a"), kA, t + milliseconds(5), 1.0);
  p.OnReply(SwitchAnswer("02510a4d0102", "renamed"), kB, t + milliseconds(5), 1.0);
  p.OnReply(SwitchAnswer("02510a4d0103", "c"), kC, t + milliseconds(5), 1.0);
  // The first answer names A and C once; B's rename keeps its series.
  EXPECT_EQ(SeriesNames(p), (std::map<uint32_t, std::string>{
                                {kA, "02510a4d0101"}, {kB, "02510a4d0102"}, {kC, "02510a4d0103"}}));
  // The info line is not alone in using the name: the up line must carry the same label, or the
  // two could not be joined.
  EXPECT_NE(Scrape(p).find("quorix_switch_up{switch=\"02510a4d0102\"} 1\n"), std::string::npos);

  // B moves to D: listed at both, D is the second with its MAC until B goes.
  p.SetListed({{kA, "", "a"}, {kB, "02510a4d0102", "b"}, {kC, "", "c"}, {kD, "02510a4d0102", ""}});
  // B already holds the plain MAC, so the newcomer D gets the MAC with its address added. An
  // absent entry would read as an empty string here and fail the comparison.
  EXPECT_EQ(SeriesNames(p)[kD], "02510a4d0102@10.77.1.4");
  EXPECT_EQ(SeriesNames(p)[kB], "02510a4d0102");
  const std::string both = Scrape(p);
  // The conflict is told on both switches, on the one that kept the plain name as well as on the
  // one that did not.
  EXPECT_NE(both.find("quorix_switch_mac_conflict{switch=\"02510a4d0102@10.77.1.4\"} 1\n"),
            std::string::npos)
      << both;
  EXPECT_NE(both.find("quorix_switch_mac_conflict{switch=\"02510a4d0102\"} 1\n"),
            std::string::npos);
  // With B gone D takes over the plain name though it has never answered, as the listed MAC is
  // enough. A and C are listed without a MAC and keep those they answered with.
  p.SetListed({{kA, "", "a"}, {kC, "", "c"}, {kD, "02510a4d0102", ""}});
  EXPECT_EQ(SeriesNames(p), (std::map<uint32_t, std::string>{
                                {kA, "02510a4d0101"}, {kC, "02510a4d0103"}, {kD, "02510a4d0102"}}));
  // Moved in the file at once: the series stays too.
  p.SetListed({{kA, "", "a"}, {kC, "", "c"}, {kB, "02510a4d0102", ""}});
  // Here D leaves and B comes back in one SetListed call, so the old holder must release the name
  // before the new one is named; otherwise B would get the form with the address.
  EXPECT_EQ(SeriesNames(p)[kB], "02510a4d0102");
}

// No MAC is listed, so the answers alone decide. B answers 1 ms before A and gets the plain name
// although A has the lower address: the first to give a MAC holds it.
TEST(ServeMetrics, SwitchesThatGiveOneMacGetDistinctSeries) {
  constexpr uint32_t kC = 0x0A4D0103;
  Poller p(seconds(15), seconds(3));
  p.onTextsChanged = MakeSwitchLabels;
  auto t = PollClock::time_point(seconds(50));
  p.SetListed({{kA, "", ""}, {kB, "", ""}, {kC, "", ""}});
  p.Due(t);
  p.OnReply(SwitchAnswer("02510a4d0102", "b"), kB, t + milliseconds(1), 1.0);
  p.OnReply(SwitchAnswer("02510a4d0102", "a"), kA, t + milliseconds(2), 1.0);
  // Not a MAC: each keeps its address, which no MAC or MAC@address can be.
  p.OnReply(SwitchAnswer("10.77.1.1", "c"), kC, t + milliseconds(3), 1.0);
  EXPECT_EQ(SeriesNames(p),
            (std::map<uint32_t, std::string>{
                {kA, "02510a4d0102@10.77.1.1"}, {kB, "02510a4d0102"}, {kC, "10.77.1.3"}}));
  // The first gives another MAC: the other takes the plain name.
  p.OnReply(SwitchAnswer("02510a4d0199", "b"), kB, t + milliseconds(4), 1.0);
  // A did not answer again. B's new MAC frees the old one, and A's label has to be made anew
  // because of another switch's answer.
  EXPECT_EQ(SeriesNames(p)[kA], "02510a4d0102");
  EXPECT_EQ(SeriesNames(p)[kB], "02510a4d0199");
}

// A forger's reply that a discovery draws, naming a listed switch's MAC before
// that switch's first answer, takes neither its plain name nor, when forgotten,
// changes it again.
TEST(ServeMetrics, ACandidateNeverTakesAWatchedSwitchsPlainMac) {
  constexpr uint32_t kForger = 0x0A4D01F0;
  Poller p(seconds(15), seconds(3));
  p.onTextsChanged = MakeSwitchLabels;
  // Answers from addresses that are not listed count only once this is on and a discovery has been
  // noted, so both calls come before the forged reply.
  p.AcceptFound(true);
  auto t = PollClock::time_point(seconds(50));
  p.SetListed({{kA, "", "a"}});
  p.Due(t);
  p.NoteDiscoverySent(t);
  // The forged reply comes 1 ms before the true one, the order in which a plain rule of first
  // come, first served would give the name away.
  p.OnReply(SwitchAnswer("02510a4d0101", "forged"), kForger, t + milliseconds(1), 1.0);
  p.OnReply(SwitchAnswer("02510a4d0101", "a"), kA, t + milliseconds(2), 1.0);
  // The map holds A alone, so the candidate has no series of its own, yet it still raises the
  // conflict mark on A.
  EXPECT_EQ(SeriesNames(p), (std::map<uint32_t, std::string>{{kA, "02510a4d0101"}}));
  EXPECT_NE(Scrape(p).find("quorix_switch_mac_conflict{switch=\"02510a4d0101\"} 1\n"),
            std::string::npos);
  // The next discovery's window ends without the forger: forgotten, A as it was.
  p.Due(t + seconds(15));
  // The second discovery goes out at 15 s and the call at 19 s lies past the 3 s wait for answers.
  // A is silent in this round too, and its name has to stand all the same.
  p.NoteDiscoverySent(t + seconds(15));
  p.Due(t + seconds(19));
  p.NoteDiscoverySent(t + seconds(30));
  EXPECT_EQ(SeriesNames(p), (std::map<uint32_t, std::string>{{kA, "02510a4d0101"}}));
  EXPECT_NE(Scrape(p).find("quorix_switch_mac_conflict{switch=\"02510a4d0101\"} 0\n"),
            std::string::npos)
      << Scrape(p);
}

// A renderer kept between scrapes reuses the lines of switches that did not change. Each step
// checks the count of switches rendered and compares the text with that of a fresh renderer, since
// a low count alone could also mean stale lines.
TEST(ServeMetrics, AScrapeRendersAgainOnlyTheSwitchesThatChanged) {
  constexpr uint32_t kC = 0x0A4D0103;
  Poller p(seconds(15), seconds(3));
  p.onTextsChanged = MakeSwitchLabels;
  auto t = PollClock::time_point(seconds(50));
  p.SetListed({{kA, "", ""}, {kB, "", ""}});
  p.Due(t);
  p.OnReply(SwitchAnswer("02510a4d0101", "a"), kA, t + milliseconds(1), 1.0);
  p.OnReply(SwitchAnswer("02510a4d0102", "b"), kB, t + milliseconds(1), 1.0);
  MetricsRenderer kept;
  const std::string first = Scrape(p, MetricsFormat::Text004, &kept);
  EXPECT_EQ(kept.RenderedLast(), 2u);
  // Nothing changed but the format, and no switch is rendered again: the kept lines serve both
  // formats, which differ in the text around them.
  EXPECT_EQ(Scrape(p, MetricsFormat::OpenMetrics, &kept), Scrape(p, MetricsFormat::OpenMetrics));
  EXPECT_EQ(kept.RenderedLast(), 0u);
  // A rename of A and a new switch C: A's lines and C's are made, B's kept.
  p.OnReply(SwitchAnswer("02510a4d0101", "renamed"), kA, t + milliseconds(2), 1.0);
  p.SetListed({{kA, "", ""}, {kB, "", ""}, {kC, "", ""}});
  std::string after = Scrape(p, MetricsFormat::Text004, &kept);
  EXPECT_EQ(kept.RenderedLast(), 2u);
  EXPECT_EQ(after, Scrape(p));
  EXPECT_NE(after.find("name=\"renamed\""), std::string::npos);
  // The next round: B goes down, C comes up, A leaves the list.
  p.Due(t + seconds(15));
  p.OnReply(SwitchAnswer("02510a4d0103", "c"), kC, t + seconds(15), 2.0);
  p.Due(t + seconds(18));
  p.SetListed({{kB, "", ""}, {kC, "", ""}});
  after = Scrape(p, MetricsFormat::Text004, &kept);
  // B went down and C came up, which makes two. A's leaving costs no rendering, but its lines must
  // go.
  EXPECT_EQ(kept.RenderedLast(), 2u);
  EXPECT_EQ(after, Scrape(p));
  // A's MAC may not appear anywhere, so lines kept for a switch that left the list are dropped
  // from every family.
  EXPECT_EQ(after.find("02510a4d0101"), std::string::npos);
  EXPECT_NE(after.find("quorix_switch_up{switch=\"02510a4d0102\"} 0\n"), std::string::npos);
}

// OpenMetrics is sent only to a client that names it with a weight above zero. A wildcard is not
// enough, case and spaces do not matter, and a longer type that merely begins with the name is
// another type.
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
  // The counters show how often the route asks for data. It gets functions and not finished
  // values, so a request that needs no switches costs no snapshot or rendering.
  int snapshots = 0, scrapes = 0;
  auto snapshot = [&] {
    ++snapshots;
    return TwoSwitches();
  };
  auto metrics = [&](MetricsFormat format) {
    ++scrapes;
    return TwoSwitchesMetrics(format);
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
    // An HTTP 405 must name the methods that are allowed, so the Allow text is checked there and
    // has to be empty for the other answers.
    HttpAnswer a = RouteServeRequest({c.method, c.path, ""}, snapshot, metrics, "1.17", c.polling);
    EXPECT_EQ(a.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(a.contentType, c.type) << c.method << " " << c.path;
    EXPECT_EQ(a.allow, c.status == 405 ? "GET, HEAD" : "") << c.method << " " << c.path;
  }
  // The two snapshots are GET and HEAD of the page, the one scrape is GET of the metrics. Health
  // checks, unknown paths and refused methods take none.
  EXPECT_EQ(snapshots, 2);  // only the page and the metrics read the switches
  EXPECT_EQ(scrapes, 1);
}

TEST(ServeRoutes, ThePathIsDecodedWholeFromTheTargetAsSent) {
  using namespace std::string_literals;
  // The query is cut off before decoding, so an encoded '?' belongs to the path. Decoding happens
  // once: %2500 becomes the text %00 and not a NUL.
  struct Case {
    std::string target, path;
    int status;
  } cases[] = {
      {"/metrics", "/metrics", 200},
      {"/metrics?name[]=x%00", "/metrics", 200},
      {"/%6Detrics", "/metrics", 200},
      // an encoded NUL stays in the path, so no route matches it
      {"/metrics%00", "/metrics\0"s, 404},
      {"/%00", "/\0"s, 404},
      {"/healthz%00.txt", "/healthz\0.txt"s, 404},
      {"/metrics%3F", "/metrics?", 404},
      {"/%2500", "/%00", 404},
      // a '%' without two hexadecimal digits is itself
      {"/metrics%", "/metrics%", 404},
      {"/metrics%0", "/metrics%0", 404},
      {"/metrics%zz", "/metrics%zz", 404},
  };
  for (const Case& c : cases) {
    // Lengths count here. Read as a C string, the path with a decoded NUL would end after
    // "/metrics" and match a route; as a std::string it has nine characters and matches none. The
    // s suffix keeps the NUL in the table's texts too.
    const std::string path = RequestPath(c.target);
    EXPECT_EQ(path, c.path) << c.target;
    EXPECT_EQ(
        RouteServeRequest({"GET", path, ""}, TwoSwitches, TwoSwitchesMetrics, "1.17", true).status,
        c.status)
        << c.target;
  }
}

// Each wait ends 5 s after its Await, however much has arrived meanwhile. Connection 7 runs out at
// t + 5 s, 8 is dropped in time, and 9 waits twice.
TEST(ServeDeadlines, ARequestNotWholeInTimeIsCutOnceWhateverItSent) {
  const auto t = RequestDeadlines::Clock::time_point(seconds(100));
  RequestDeadlines d(seconds(5));
  EXPECT_FALSE(d.Next());
  d.Await(7, t);               // opened, trickling
  d.Await(8, t + seconds(1));  // opened, its request whole a moment later
  d.Drop(8);
  d.Await(9, t + seconds(2));  // answered, then kept open for the next request
  d.Drop(9);
  // A new wait after a Drop starts its own 5 s: it ends at t + 9 s, while the first one would have
  // ended at t + 7 s.
  d.Await(9, t + seconds(4));
  EXPECT_EQ(d.Next(), t + seconds(5));
  // One millisecond early gives nothing, and the exact moment gives the connection: the limit
  // itself counts as due.
  EXPECT_TRUE(d.TakeDue(t + milliseconds(4999)).empty());
  EXPECT_EQ(d.TakeDue(t + seconds(5)), std::vector<int>{7});
  // At t + 8 s the first wait of 9 would be over, so an empty result also shows that a dropped
  // deadline does not come back.
  EXPECT_TRUE(d.TakeDue(t + seconds(8)).empty());  // given once
  EXPECT_EQ(d.Next(), t + seconds(9));
  d.Drop(9);  // closed
  EXPECT_TRUE(d.TakeDue(t + seconds(60)).empty());
  EXPECT_FALSE(d.Next());
}

TEST(ServePage, RowsWithEscapedTextsARefreshAndNoScript) {
  const std::string page = RenderStatusPage(TwoSwitches(), "1.17");
  // The page reloads itself once per poll period, 15 s for this poller, as fresh data comes no
  // faster.
  EXPECT_NE(page.find("<meta http-equiv=\"refresh\" content=\"15\">"), std::string::npos);
  EXPECT_NE(page.find("<tr class=\"up\"><td>10.77.1.1</td><td>02510a4d0101</td><td>a&quot;b\\c?"
                      "&lt;i&gt;?\xEF\xBF\xBD</td><td>QS-2400</td><td>rack 4</td><td>up</td>"
                      "<td class=\"strip\">"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("</td><td>2025-12-17 19:33:20 UTC</td><td>5.0 ms</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<tr class=\"down\"><td>10.77.1.2</td><td>02510a4d0102</td><td>edge</td>"
                      "<td></td><td></td><td>down</td><td class=\"strip\">"),
            std::string::npos)
      << page;
  // B's change to down was judged at 53 s on the poll clock, the start at 50 s plus the wait of 3
  // s. No view with a wall time is given here, so the page counts those 53 s from the Unix epoch.
  EXPECT_NE(page.find("</td><td>0.00 %</td><td>1970-01-01 00:00:53 UTC</td><td>never</td><td></td>"
                      "</tr>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
}

// A day of rounds every 15 minutes from 2027-01-01 00:00 UTC, the first two
// hours not judged (their owner was silent): core-1 misses 10:00 to 11:00,
// edge-2 never answers, a third with a hostile name always answers.
constexpr uint32_t kC = 0x0A4D0103;
constexpr double kDayStart = 1798761600;  // 2027-01-01 00:00:00 UTC
// The poll clock has a zero point of its own. This instant and kDayStart stand for the same moment
// on the two clocks, and the helpers below move both by equal steps.
const auto kT0 = PollClock::time_point(std::chrono::hours(500000));

// 96 rounds of 15 minutes fill the 24 hours. Round 8 starts at 02:00, round 40 at 10:00 and round
// 44 at 11:00, which gives the limits used in the loop.
PollerSnapshot ADay() {
  Poller p(std::chrono::minutes(15), seconds(3));
  p.onTextsChanged = MakeSwitchLabels;
  p.SetListed({{kA, "", ""}, {kB, "", ""}, {kC, "", ""}});
  bool judge = false;
  // The poller asks this function when it judges, and it reads judge by reference, so the loop has
  // to set judge before it calls Due.
  p.mayJudge = [&](PollClock::time_point) { return judge; };
  for (int round = 0; round < 96; ++round) {
    const auto start = kT0 + std::chrono::minutes(15) * round;
    judge = round >= 8;
    p.Due(start);
    const double unix = kDayStart + 900.0 * round;
    if (round < 40 || round >= 44)
      p.OnReply(SwitchAnswer("02510a4d0101", "core-1"), kA, start + milliseconds(2), unix);
    // B's single answer falls into a round that is not judged. It gives B a name and a last answer
    // at 00:00:00 but never the state up.
    if (round == 0) p.OnReply(SwitchAnswer("02510a4d0102", "edge-2"), kB, start, unix);
    p.OnReply(SwitchAnswer("02510a4d0103", kHostile), kC, start + milliseconds(7), unix);
    // The third call reaches the end of the 3 s wait and judges the round, which is why changes
    // show as 11:00:03 and 02:00:03.
    for (int s = 1; s <= 3; ++s) p.Due(start + seconds(s));
  }
  return p.Snapshot();
}

// The view carries one instant on both clocks, a second before the day is over, so the page can
// turn poll times into dates and its strip covers just this day.
StatusPageView EndOfDay(std::string_view query = "") {
  StatusPageView view = ParsePageQuery(query);
  view.now = kT0 + std::chrono::hours(24) - seconds(1);
  view.unixNow = kDayStart + 86400 - 1;
  return view;
}

TEST(ServePage, EachSwitchHasItsDayAsAStripItsAvailabilityAndLastChange) {
  const std::string page = RenderStatusPage(ADay(), "1.17", EndOfDay());
  EXPECT_NE(
      page.find("<td>core-1</td><td>QS-2400</td><td>rack 4</td><td>up</td><td class=\"strip\">"
                "<span class=\"h-unknown\" style=\"width:24px\" title=\"2027-01-01 00:00 to "
                "02:00 UTC: unknown\"></span>"
                "<span class=\"h-up\" style=\"width:96px\" title=\"2027-01-01 02:00 to 10:00 "
                "UTC: up\"></span>"
                "<span class=\"h-down\" style=\"width:12px\" title=\"2027-01-01 10:00 to 11:00 "
                "UTC: down\"></span>"
                "<span class=\"h-up\" style=\"width:156px\" title=\"2027-01-01 11:00 to 00:00 "
                "UTC: up\"></span></td>"
                "<td>95.45 %</td><td>2027-01-01 11:00:03 UTC</td><td>2027-01-01 23:45:00 UTC</td>"
                "<td>2.0 ms</td></tr>"),
      std::string::npos)
      << page;
  // Down since its first judged round, which ended its first unknown stretch.
  EXPECT_NE(page.find("<td>down</td><td class=\"strip\"><span class=\"h-unknown\" "
                      "style=\"width:24px\" title=\"2027-01-01 00:00 to 02:00 UTC: unknown\">"
                      "</span><span class=\"h-down\" style=\"width:264px\" title=\"2027-01-01 "
                      "02:00 to 00:00 UTC: down\"></span></td><td>0.00 %</td>"
                      "<td>2027-01-01 02:00:03 UTC</td><td>2027-01-01 00:00:00 UTC</td>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<td>a&quot;b\\c?&lt;i&gt;?\xEF\xBF\xBD</td>"), std::string::npos);
  // A switch without a miss shows 100 % with no decimals, unlike the other values.
  EXPECT_NE(page.find("<td>100 %</td>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("<form id=\"view\" method=\"get\" action=\"/\">"), std::string::npos);
}

// The rows' addresses in page order.
std::vector<std::string> RowAddresses(const std::string& page) {
  // The search begins with the quote that ends the row's class attribute, so only the first cell
  // can match. The six characters before the address are skipped, and it runs to the next '<'.
  // Rows are found only for addresses that begin with 10.
  std::vector<std::string> out;
  for (size_t at = page.find("\"><td>10."); at != std::string::npos;
       at = page.find("\"><td>10.", at + 1))
    out.push_back(page.substr(at + 6, page.find('<', at + 6) - at - 6));
  return out;
}

// The filter looks in the address, MAC, name and location, ignoring case, and unknown values act
// as if none were given. Availability sorts from the lowest: B with 0, A with 95.45, C with 100.
// By state B comes first as the one down, and A and C, both up, follow by address.
TEST(ServePage, TheQueryFiltersAndSortsTheRowsAndTheFormShowsItEscaped) {
  const PollerSnapshot day = ADay();
  const std::string a = "10.77.1.1", b = "10.77.1.2", c = "10.77.1.3";
  struct Case {
    std::string query;
    std::vector<std::string> rows;
  } cases[] = {
      {"", {a, b, c}},
      {"filter=EDGE", {b}},
      {"filter=%3Ci%3E", {c}},    // the raw name holds "<i>"
      {"filter=10.77.1.2", {b}},  // the address
      {"filter=0103", {c}},       // the MAC
      {"filter=rack+4", {a, b, c}},
      {"filter=nowhere", {}},
      {"state=down", {b}},
      {"state=up&filter=core", {a}},
      {"state=bogus", {a, b, c}},
      {"sort=availability", {b, a, c}},
      {"sort=state", {b, a, c}},
      {"sort=name", {c, a, b}},
      {"sort=bogus", {a, b, c}},
      {"sort=name&sort=state", {c, a, b}},  // the first value counts
  };
  for (const Case& k : cases) {
    const std::string page = RenderStatusPage(day, "1.17", EndOfDay(k.query));
    EXPECT_EQ(RowAddresses(page), k.rows) << k.query;
    // The line that counts the rows shown appears just when some of the three switches are left
    // out.
    EXPECT_EQ(page.find("id=\"shown\"") != std::string::npos, k.rows.size() != 3) << k.query;
  }
  // The filter decodes to a quote, a script tag and a NUL. It comes back in two places with
  // different rules: as an attribute it gets entities and a '?' for the NUL, in a link it is
  // percent-encoded again with the NUL kept.
  const std::string page =
      RenderStatusPage(day, "1.17", EndOfDay("filter=%22%3E%3Cscript%3Ex%00&state=down&sort=name"));
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_NE(page.find("value=\"&quot;&gt;&lt;script&gt;x?\""), std::string::npos) << page;
  EXPECT_NE(page.find("<option value=\"down\" selected>down</option>"), std::string::npos);
  EXPECT_NE(page.find("<option value=\"name\" selected>system name</option>"), std::string::npos);
  // The titles' links keep the filter and state, encoded.
  EXPECT_NE(page.find("<a href=\"/?sort=availability&amp;state=down&amp;filter="
                      "%22%3E%3Cscript%3Ex%00\">Availability</a>"),
            std::string::npos)
      << page;
}

// A big site's page holds the first rows only and says how to see the rest.
TEST(ServePage, AtMostAThousandRowsAndWhereTheOthersAre) {
  // The snapshot is filled by hand, as only addresses and states matter here. The row limit is
  // 1000, so the loop makes 1005 switches.
  PollerSnapshot big;
  big.period = seconds(15);
  for (uint32_t i = 0; i < kMaxPageRows + 5; ++i) {
    WatchedSwitch s;
    s.ip = 0x0A4D0000u + 1 + i;  // 10.77.0.1 onward
    // Each hundredth switch is down: 0, 100 and so on to 1000, eleven in all. The last lies beyond
    // the first thousand rows, so the state must be filtered before the rows are cut, or only ten
    // would show.
    s.state = i % 100 == 0 ? SwitchState::Down : SwitchState::Up;
    big.switches.push_back(std::move(s));
  }
  const std::string all = RenderStatusPage(big, "1.17");
  const std::vector<std::string> rows = RowAddresses(all);
  // This must stop the test when the count is wrong, because front and back are undefined on an
  // empty vector.
  ASSERT_EQ(rows.size(), kMaxPageRows);
  EXPECT_EQ(rows.front(), "10.77.0.1");
  // Row 1000 has the offset 1000, which is 3 * 256 + 232 and so gives the last two octets.
  EXPECT_EQ(rows.back(), "10.77.3.232");  // the 1,000th
  EXPECT_NE(all.find("<p id=\"shown\">1000 of 1005 switches shown: the first 1000 of the 1005 "
                     "that match; narrow the filter or the state to see the others.</p>"),
            std::string::npos);
  // The ones down are few: all of them, and no word of others.
  const std::string down = RenderStatusPage(big, "1.17", ParsePageQuery("state=down"));
  EXPECT_EQ(RowAddresses(down).size(), 11u);
  EXPECT_NE(down.find("<p id=\"shown\">11 of 1005 switches shown.</p>"), std::string::npos);
}

// A key without '=' is present with an empty value, while an absent key gives nullopt. The value
// starts after the first '=', so "b==" gives "=", and empty pairs are passed over.
TEST(ServePage, QueryValuesAreDecodedAndCut) {
  struct Case {
    std::string query, key;
    std::optional<std::string> value;
  } cases[] = {
      {"a=1&b=x+y%21", "b", "x y!"},
      {"a=1&b=x+y%21", "a", "1"},
      {"a=1&b=2", "c", std::nullopt},
      {"b&a=1", "b", ""},
      {"%62=7", "b", "7"},        // the key decoded too
      {"bb=1&b=2", "b", "2"},     // a longer key is another
      {"b=%zz%4", "b", "%zz%4"},  // a bad escape is itself
      {"b=" + std::string(500, 'x'), "b", std::string(64, 'x')},
      {"", "b", std::nullopt},
      {"&&=&b==", "b", "="},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryValue(c.query, c.key, 64), c.value) << c.query;
  EXPECT_EQ(RequestQuery("/?sort=name"), "sort=name");
  EXPECT_EQ(RequestQuery("/?a?b"), "a?b");
  EXPECT_EQ(RequestQuery("/"), "");
  // The page's filter has its own limit, so a long query cannot make the form and every sort link
  // as long.
  EXPECT_EQ(ParsePageQuery("filter=" + std::string(500, 'y')).filter, std::string(kMaxFilter, 'y'));
  // Through the route: the query of the request picks the rows.
  const auto day = [] { return ADay(); };
  const HttpAnswer answer =
      RouteServeRequest({"GET", "/", "", "state=down"}, day, TwoSwitchesMetrics, "1.17", true);
  EXPECT_EQ(RowAddresses(answer.body), (std::vector<std::string>{"10.77.1.2"}));
}

// A path needs its closing NUL within the 108 bytes, so it can have 107 characters. A name with
// '@' is abstract: the '@' becomes a leading NUL and nothing closes it, so 107 characters may
// follow. Relative names, a bare '@' and other kinds of address give no socket.
TEST(ServeNotify, TheSocketNamedInNotifySocketAsTheKernelTakesIt) {
  using namespace std::string_literals;
  const std::string longest(107, 'n');  // sun_path holds 108 bytes
  struct Case {
    std::string name;
    bool named;
    std::string address;  // the bytes of sun_path the address's length covers
  } cases[] = {
      {"/run/systemd/notify", true, "/run/systemd/notify\0"s},
      {"@quorix/notify", true, "\0quorix/notify"s},
      {"@" + longest, true, "\0"s + longest},
      {"@" + longest + "n", false, ""},
      {"/" + longest.substr(1), true, "/" + longest.substr(1) + "\0"s},
      {"/" + longest, false, ""},
      {"", false, ""},
      {"@", false, ""},
      {"run/notify", false, ""},
      {"vsock:2:9999", false, ""},
  };
  for (const Case& c : cases) {
    const std::optional<NotifyAddress> to = NotifySocketAddress(c.name);
    // The check ends the test when presence is wrong, so the address is not read from an empty
    // optional; names that rightly give none are skipped after it.
    ASSERT_EQ(to.has_value(), c.named) << c.name;
    if (!to) continue;
    EXPECT_EQ(to->address.sun_family, AF_UNIX);
    // For an abstract name the kernel counts each byte within the length, so zeros left over at
    // the end would make another name. The length is therefore checked as strictly as the bytes.
    const size_t length = to->length - offsetof(sockaddr_un, sun_path);
    EXPECT_EQ(std::string(to->address.sun_path, length), c.address) << c.name;
  }
}

}  // namespace
}  // namespace quorix::cli
