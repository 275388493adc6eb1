// The metrics `serve` answers /metrics with, in the Prometheus text format 0.0.4
// or, when the scraper asks for it, in OpenMetrics 1.0.0 (docs/metrics.md).
#pragma once

#include <string>
#include <string_view>

#include "watch/poller.h"

namespace quorix::cli {

enum class MetricsFormat { Text004, OpenMetrics };

// OpenMetrics when the Accept header lists application/openmetrics-text with a
// quality above 0; the text format otherwise.
MetricsFormat ChooseMetricsFormat(std::string_view accept);
const char* MetricsContentType(MetricsFormat format);

// A switch's label values, escaped once when its texts change (the poller's
// onTextsChanged): mac="..",ip="..",name=".." and
// product="..",location="..",ip_mode="..",protocol_version="..".
void MakeSwitchLabels(WatchedSwitch& s);

std::string RenderMetrics(const PollerSnapshot& snapshot, std::string_view version,
                          MetricsFormat format);

}  // namespace quorix::cli
