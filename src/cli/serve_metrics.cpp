/*
 * Turns the poller's samples into the text a metrics scrape is answered with, in a format picked
 * from the Accept header. A switch's label set is built ahead as one string; its sample lines are
 * rendered with it and kept between scrapes. A render first lines the kept entries up with the
 * current switches, then redoes those whose sample differs, and last writes family after family by
 * copying slices of the kept lines. This relies on the order of the family table and on the switch
 * label coming first in its set.
 */
#include "cli/serve_metrics.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cli/metrics_text.h"
#include "protocol/bytes.h"
#include "protocol/text_codec.h"

namespace quorix::cli {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast is needed because tolower is undefined for negative values, which bytes above 127
  // become where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Fixed-point with the given decimals (to_chars: no locale, no printf).
void AppendNumber(std::string& out, double v, int decimals) {
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals).ptr;
  out.append(text, end);
}

std::string Number(double v, int decimals) {
  std::string out;
  AppendNumber(out, v, decimals);
  return out;
}

struct Writer {
  std::string& out;
  MetricsFormat format;

  // HELP and TYPE of a family; OpenMetrics names a counter without _total and an
  // info family without _info.
  void Family(std::string_view name, std::string_view type, std::string_view help) {
    // The suffixes are cut by length alone, so a counter's name has to end in _total (6) and an
    // info's in _info (5). OpenMetrics thus announces quorix_build_info as quorix_build, while its
    // sample keeps the full name. The text format has no info type, hence the gauge.
    std::string_view family = name;
    std::string_view shown = type;
    if (format == MetricsFormat::OpenMetrics) {
      if (type == "counter") family.remove_suffix(6);
      if (type == "info") family.remove_suffix(5);
    } else if (type == "info") {
      shown = "gauge";
    }
    out.append("# HELP ").append(family).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(family).append(" ").append(shown).append("\n");
  }
  void Sample(std::string_view name, std::string_view labels, std::string_view value) {
    out.append(name);
    if (!labels.empty()) out.append("{").append(labels).append("}");
    out.append(" ").append(value).append("\n");
  }
};

std::string Label(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + LabelValue(value) + "\"";
}

// A row's position in the table below is the family's number: RenderLines picks names and offsets
// by it, and Render takes number 1 for the info. Moving or adding a row means changing those and
// kFamilies with it.
struct SwitchFamily {
  const char* name;
  const char* type;
  const char* help;
};
// In the order of a switch's lines (MetricsRenderer::Lines).
constexpr SwitchFamily kSwitchFamilies[] = {
    {"quorix_switch_up", "gauge",
     "Whether the switch answered in its last round of polls (1) or not (0)."},
    {"quorix_switch_info", "info", "What the switch last said of itself."},
    {"quorix_switch_last_answer_timestamp_seconds", "gauge",
     "When the switch last answered, in seconds since the epoch."},
    {"quorix_switch_round_trip_seconds", "gauge",
     "From the last poll the switch answered to its answer."},
    {"quorix_switch_state_changes_total", "counter",
     "Changes between up and down since serve started."},
    {"quorix_switch_mac_conflict", "gauge",
     "Whether another switch, watched or a candidate, gives this switch's MAC (1) or not (0)."},
};

// Decides whether kept lines may be used again, so a field that reaches the text has to be
// compared here; left out, its change would leave stale lines in later scrapes.
bool SameSample(const SwitchSample& a, const SwitchSample& b) {
  return a.ip == b.ip && a.state == b.state && a.macConflict == b.macConflict &&
         a.stateChanges == b.stateChanges && a.lastAnswerUnixSeconds == b.lastAnswerUnixSeconds &&
         a.roundTripSeconds == b.roundTripSeconds && a.labels == b.labels;
}

}  // namespace

void MakeSwitchLabels(WatchedSwitch& s) {
  const std::string labels = Label("switch", s.series) + "," + Label("mac", s.mac) + "," +
                             Label("ip", DottedText(s.ip)) + "," + Label("name", s.name) + "," +
                             Label("product", s.product) + "," + Label("location", s.location) +
                             "," + Label("ip_mode", s.ipMode) + "," +
                             Label("protocol_version", s.version);
  // A copy holds no more than its bytes: thousands of switches keep one each.
  s.labels = std::make_shared<const std::string>(labels);
}

// The first OpenMetrics item with a quality above 0 decides, without being weighed against other
// types: text/plain;q=0.9,application/openmetrics-text;q=0.1 gives OpenMetrics. A wildcard or an
// empty header gives the text format.
MetricsFormat ChooseMetricsFormat(std::string_view accept) {
  const std::string lower = Lower(accept);
  std::string_view rest = lower;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t semi = item.find(';');
    if (Trim(item.substr(0, semi)) != "application/openmetrics-text") continue;
    // Without a q parameter the quality is 1, and other parameters are passed over. strtod needs a
    // terminated string, hence the copy, and gives 0 for text that is no number, so such an item
    // is refused like q=0 and the search goes on.
    double quality = 1;
    for (std::string_view params = semi == std::string_view::npos ? "" : item.substr(semi + 1);
         !params.empty();) {
      const size_t next = params.find(';');
      std::string_view p = Trim(params.substr(0, next));
      params = next == std::string_view::npos ? std::string_view() : params.substr(next + 1);
      if (p.starts_with("q=")) quality = std::strtod(std::string(p.substr(2)).c_str(), nullptr);
    }
    if (quality > 0) return MetricsFormat::OpenMetrics;
  }
  return MetricsFormat::Text004;
}

const char* MetricsContentType(MetricsFormat format) {
  return format == MetricsFormat::OpenMetrics
             ? "application/openmetrics-text; version=1.0.0; charset=utf-8"
             : "text/plain; version=0.0.4; charset=utf-8";
}

// Family f's lines are the bytes from at[f] up to at[f + 1], so an offset is noted even after a
// family that wrote nothing. With the label switch="a", an unknown state, no answer and no
// changes, at[0] to at[4] are 0, the changes line makes at[5] 48 and the conflict line makes at[6]
// 89.
void MetricsRenderer::RenderLines(Lines& lines) {
  const SwitchSample& s = lines.sample;
  // A switch without a label set gets empty braces, here and in its info line.
  const std::string_view all = s.labels ? std::string_view(*s.labels) : std::string_view();
  const std::string_view id = all.substr(0, all.find(','));
  // Made apart and copied, so that a switch's text holds no more than its bytes.
  static thread_local std::string t;
  t.clear();
  auto sample = [&](size_t family) -> std::string& {
    return t.append(kSwitchFamilies[family].name).append("{").append(id).append("} ");
  };
  lines.at[0] = 0;
  // An unknown state writes no line, since a 0 would read as a switch that did not answer.
  if (s.state != SwitchState::Unknown) sample(0).append(s.state == SwitchState::Up ? "1\n" : "0\n");
  lines.at[1] = lines.at[2] = static_cast<uint32_t>(t.size());  // the info: its label set
  if (s.lastAnswerUnixSeconds) {
    AppendNumber(sample(2), *s.lastAnswerUnixSeconds, 3);
    t += '\n';
  }
  lines.at[3] = static_cast<uint32_t>(t.size());
  if (s.roundTripSeconds) {
    AppendNumber(sample(3), *s.roundTripSeconds, 6);
    t += '\n';
  }
  lines.at[4] = static_cast<uint32_t>(t.size());
  sample(4).append(std::to_string(s.stateChanges)).append("\n");
  lines.at[5] = static_cast<uint32_t>(t.size());
  sample(5).append(s.macConflict ? "1\n" : "0\n");
  lines.at[6] = static_cast<uint32_t>(t.size());
  lines.text = t;
}

std::string MetricsRenderer::Render(const MetricsInput& in, std::string_view version,
                                    MetricsFormat format) {
  const std::vector<SwitchSample>& all = in.poller.switches;
  // Switches come and go between scrapes: the lines of those that stay are kept.
  const bool sameSwitches =
      lines_.size() == all.size() &&
      std::equal(all.begin(), all.end(), lines_.begin(),
                 [](const SwitchSample& s, const Lines& l) { return s.ip == l.sample.ip; });
  // One pass is enough because both lists are in rising order of address, so the samples have to
  // come sorted. With 1 and 3 kept and 1, 2 and 3 wanted, 1 and 3 are moved over and 2 gets a
  // blank entry; a kept address no longer wanted is stepped over and dropped.
  if (!sameSwitches) {
    std::vector<Lines> kept;
    kept.reserve(all.size());
    size_t j = 0;
    for (const SwitchSample& s : all) {
      while (j < lines_.size() && lines_[j].sample.ip < s.ip) ++j;
      if (j < lines_.size() && lines_[j].sample.ip == s.ip) {
        kept.push_back(std::move(lines_[j++]));
      } else {
        kept.emplace_back();
        kept.back().sample.ip = ~s.ip;  // differs: rendered below
      }
    }
    lines_ = std::move(kept);
  }
  renderedLast_ = 0;
  size_t size = 4096;
  size_t up = 0, down = 0, unknown = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    Lines& l = lines_[i];
    if (!SameSample(l.sample, all[i])) {
      l.sample = all[i];
      RenderLines(l);
      ++renderedLast_;
    }
    // The 24 covers what an info line adds to its labels: 19 bytes of name and brace and 4 of
    // ending. The sum only spares reallocations, so a low guess does no harm.
    size += l.text.size() + (l.sample.labels ? l.sample.labels->size() : 0) + 24;
    (all[i].state == SwitchState::Up ? up : all[i].state == SwitchState::Down ? down : unknown)++;
  }
  std::string out;
  out.reserve(size);
  Writer w{out, format};
  // The formats want a family's samples together under its HELP and TYPE, so the loop goes by
  // family and then by switch. Sample names are the same in both formats, so the kept lines serve
  // either one and a change of format renders nothing anew.
  for (size_t f = 0; f < kFamilies; ++f) {
    w.Family(kSwitchFamilies[f].name, kSwitchFamilies[f].type, kSwitchFamilies[f].help);
    if (f == 1) {
      for (const Lines& l : lines_) {
        out.append("quorix_switch_info{");
        if (l.sample.labels) out.append(*l.sample.labels);
        out.append("} 1\n");
      }
      continue;
    }
    for (const Lines& l : lines_) out.append(l.text, l.at[f], l.at[f + 1] - l.at[f]);
  }
  w.Family("quorix_switches", "gauge", "Watched switches by state.");
  w.Sample("quorix_switches", "state=\"up\"", std::to_string(up));
  w.Sample("quorix_switches", "state=\"down\"", std::to_string(down));
  w.Sample("quorix_switches", "state=\"unknown\"", std::to_string(unknown));
  w.Family("quorix_found_candidates", "gauge",
           "Unwatched addresses that answered a discovery, waiting for the next one.");
  w.Sample("quorix_found_candidates", "", std::to_string(in.poller.candidates));
  w.Family("quorix_found_switches_forgotten_total", "counter",
           "Found switches and candidates forgotten since serve started.");
  w.Sample("quorix_found_switches_forgotten_total", "", std::to_string(in.poller.forgotten));
  w.Family("quorix_found_answers_refused_total", "counter",
           "Answers from unwatched addresses dropped while the found switches were full.");
  w.Sample("quorix_found_answers_refused_total", "", std::to_string(in.poller.foundRefused));
  w.Family("quorix_poll_duration_seconds", "gauge",
           "From the last finished round's first poll to the last answer it got.");
  w.Sample("quorix_poll_duration_seconds", "", Number(in.poller.lastRoundSeconds, 6));
  w.Family("quorix_last_round_timestamp_seconds", "gauge",
           "When the last round of polls was judged, in seconds since the epoch.");
  // Before a first round has been judged the family is announced without a sample, as 0 would be a
  // time in 1970.
  if (in.lastRoundUnixSeconds)
    w.Sample("quorix_last_round_timestamp_seconds", "", Number(*in.lastRoundUnixSeconds, 3));
  w.Family("quorix_poll_interval_seconds", "gauge", "The period of the rounds of polls.");
  w.Sample("quorix_poll_interval_seconds", "",
           Number(static_cast<double>(in.poller.period.count()) / 1000.0, 3));
  w.Family("quorix_poll_loop_stalled", "gauge",
           "Whether the poll loop has stalled or cannot poll (1), as /healthz answers 503, or "
           "runs (0).");
  w.Sample("quorix_poll_loop_stalled", "", in.loopStalled ? "1" : "0");
  w.Family("quorix_monitor_file_ok", "gauge",
           "Whether the watched switches are the Monitor List file's (1), or those of its last "
           "usable reading, kept while it is gone, unreadable or no Monitor List (0).");
  w.Sample("quorix_monitor_file_ok", "", in.monitorFileOk ? "1" : "0");
  w.Family("quorix_build_info", "info", "The version of quorix-cli serving these metrics.");
  w.Sample("quorix_build_info", Label("version", version), "1");
  // OpenMetrics ends with this line, so a new family has to be written before it.
  if (format == MetricsFormat::OpenMetrics) out += "# EOF\n";
  return out;
}

}  // namespace quorix::cli
