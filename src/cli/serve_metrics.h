// The metrics `serve` answers /metrics with, in the Prometheus text format 0.0.4
// or, when the scraper asks for it, in OpenMetrics 1.0.0 (docs/metrics.md).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "watch/poller.h"

namespace quorix::cli {

enum class MetricsFormat { Text004, OpenMetrics };

// OpenMetrics when the Accept header lists application/openmetrics-text with a
// quality above 0; the text format otherwise.
MetricsFormat ChooseMetricsFormat(std::string_view accept);
const char* MetricsContentType(MetricsFormat format);

// A switch's label set, escaped once when its texts change (the poller's
// onTextsChanged): switch="..",mac="..",ip="..",name="..",product="..",
// location="..",ip_mode="..",protocol_version="..", the labels of its info; its
// other series carry the first, switch (its series' name, which has no comma).
void MakeSwitchLabels(WatchedSwitch& s);

struct MetricsInput {
  PollerSamples poller;
  bool monitorFileOk = true;
  bool loopStalled = false;                    // what /healthz answers 503 for
  std::optional<double> lastRoundUnixSeconds;  // when the last round was judged
};

// Keeps each switch's lines rendered from one scrape to the next and renders
// again only those of a switch whose values or label sets changed, so that a
// scrape between two rounds costs a copy of bytes. Not for two threads at once.
class MetricsRenderer {
 public:
  std::string Render(const MetricsInput& in, std::string_view version, MetricsFormat format);
  // Switches whose lines the last Render made anew.
  size_t RenderedLast() const { return renderedLast_; }

 private:
  static constexpr size_t kFamilies = 6;
  struct Lines {
    SwitchSample sample;
    // Its lines of every family in order but the info's, which is its label set.
    std::string text;
    std::array<uint32_t, kFamilies + 1> at{};  // where each family's lines start
  };
  static void RenderLines(Lines& lines);
  std::vector<Lines> lines_;  // by address, as the samples come
  size_t renderedLast_ = 0;
};

}  // namespace quorix::cli
