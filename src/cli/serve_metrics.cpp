#include "cli/serve_metrics.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/metrics_text.h"
#include "protocol/bytes.h"
#include "protocol/text_codec.h"

namespace quorix::cli {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Fixed-point with the given decimals (to_chars: no locale, no printf).
std::string Number(double v, int decimals) {
  char text[64];
  auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals).ptr;
  return std::string(text, end);
}

struct Writer {
  std::string out;
  MetricsFormat format;

  // HELP and TYPE of a family; OpenMetrics names a counter without _total and an
  // info family without _info.
  void Family(std::string_view name, std::string_view type, std::string_view help) {
    std::string family(name);
    std::string_view shown = type;
    if (format == MetricsFormat::OpenMetrics) {
      if (type == "counter") family.resize(family.size() - 6);
      if (type == "info") family.resize(family.size() - 5);
    } else if (type == "info") {
      shown = "gauge";
    }
    out += "# HELP " + family + " " + std::string(help) + "\n";
    out += "# TYPE " + family + " " + std::string(shown) + "\n";
  }
  void Sample(std::string_view name, std::string_view labels, std::string_view value) {
    out.append(name).append("{").append(labels).append("} ").append(value).append("\n");
  }
};

std::string Label(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + LabelValue(value) + "\"";
}

}  // namespace

void MakeSwitchLabels(WatchedSwitch& s) {
  s.labels =
      Label("mac", s.mac) + "," + Label("ip", DottedText(s.ip)) + "," + Label("name", s.name);
  s.infoLabels = Label("product", s.product) + "," + Label("location", s.location) + "," +
                 Label("ip_mode", s.ipMode) + "," + Label("protocol_version", s.version);
}

MetricsFormat ChooseMetricsFormat(std::string_view accept) {
  const std::string lower = Lower(accept);
  std::string_view rest = lower;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const size_t semi = item.find(';');
    if (Trim(item.substr(0, semi)) != "application/openmetrics-text") continue;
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

std::string RenderMetrics(const PollerSnapshot& snapshot, std::string_view version,
                          MetricsFormat format) {
  Writer w{.out = {}, .format = format};
  const auto& all = snapshot.switches;
  size_t size = 2048;
  for (const WatchedSwitch& s : all) size += 6 * s.labels.size() + s.infoLabels.size() + 400;
  w.out.reserve(size);
  w.Family("quorix_switch_up", "gauge",
           "Whether the switch answered in its last round of polls (1) or not (0).");
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].state != SwitchState::Unknown)
      w.Sample("quorix_switch_up", all[i].labels, all[i].state == SwitchState::Up ? "1" : "0");
  }
  w.Family("quorix_switch_info", "info", "What the switch last said of itself.");
  for (size_t i = 0; i < all.size(); ++i) {
    const WatchedSwitch& s = all[i];
    w.Sample("quorix_switch_info", s.labels + "," + s.infoLabels, "1");
  }
  w.Family("quorix_switch_last_answer_timestamp_seconds", "gauge",
           "When the switch last answered, in seconds since the epoch.");
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].lastAnswerUnixSeconds)
      w.Sample("quorix_switch_last_answer_timestamp_seconds", all[i].labels,
               Number(*all[i].lastAnswerUnixSeconds, 3));
  }
  w.Family("quorix_switch_round_trip_seconds", "gauge",
           "From the last poll the switch answered to its answer.");
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].roundTripSeconds)
      w.Sample("quorix_switch_round_trip_seconds", all[i].labels,
               Number(*all[i].roundTripSeconds, 6));
  }
  w.Family("quorix_switch_state_changes_total", "counter",
           "Changes between up and down since serve started.");
  for (size_t i = 0; i < all.size(); ++i) {
    w.Sample("quorix_switch_state_changes_total", all[i].labels,
             std::to_string(all[i].stateChanges));
  }
  w.Family("quorix_switch_mac_conflict", "gauge",
           "Whether another switch, watched or a candidate, gives this switch's MAC (1) or not "
           "(0).");
  for (size_t i = 0; i < all.size(); ++i)
    w.Sample("quorix_switch_mac_conflict", all[i].labels, all[i].macConflict ? "1" : "0");
  size_t up = 0, down = 0, unknown = 0;
  for (const WatchedSwitch& s : all) {
    (s.state == SwitchState::Up ? up : s.state == SwitchState::Down ? down : unknown)++;
  }
  w.Family("quorix_switches", "gauge", "Watched switches by state.");
  w.Sample("quorix_switches", "state=\"up\"", std::to_string(up));
  w.Sample("quorix_switches", "state=\"down\"", std::to_string(down));
  w.Sample("quorix_switches", "state=\"unknown\"", std::to_string(unknown));
  w.Family("quorix_found_candidates", "gauge",
           "Unwatched addresses that answered a discovery, waiting for the next one.");
  w.out += "quorix_found_candidates " + std::to_string(snapshot.candidates) + "\n";
  w.Family("quorix_found_switches_forgotten_total", "counter",
           "Found switches and candidates forgotten since serve started.");
  w.out += "quorix_found_switches_forgotten_total " + std::to_string(snapshot.forgotten) + "\n";
  w.Family("quorix_found_answers_refused_total", "counter",
           "Answers from unwatched addresses dropped while the found switches were full.");
  w.out += "quorix_found_answers_refused_total " + std::to_string(snapshot.foundRefused) + "\n";
  w.Family("quorix_poll_duration_seconds", "gauge",
           "From the last finished round's first poll to the last answer it got.");
  w.out += "quorix_poll_duration_seconds " + Number(snapshot.lastRoundSeconds, 6) + "\n";
  w.Family("quorix_monitor_file_ok", "gauge",
           "Whether the watched switches are the Monitor List file's (1), or those of its last "
           "usable reading, kept while it is gone, unreadable or no Monitor List (0).");
  w.out += std::string("quorix_monitor_file_ok ") + (snapshot.monitorFileOk ? "1" : "0") + "\n";
  w.Family("quorix_build_info", "info", "The version of quorix-cli serving these metrics.");
  w.Sample("quorix_build_info", Label("version", version), "1");
  if (format == MetricsFormat::OpenMetrics) w.out += "# EOF\n";
  return w.out;
}

}  // namespace quorix::cli
