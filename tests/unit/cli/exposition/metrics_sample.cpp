// Prints serve's /metrics for a few switches of every kind (answered with
// hostile texts, silent, not yet polled, two giving one MAC), in the format
// named by its argument: `text` or `openmetrics`. ctest hands it to promtool.
#include <cstdio>
#include <string_view>

#include "cli/serve_metrics.h"
#include "support/switch_answer.h"
#include "watch/poller.h"

int main(int argc, char** argv) {
  using namespace quorix;
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const bool om = argc > 1 && std::string_view(argv[1]) == "openmetrics";
  Poller p(seconds(15), seconds(3));
  p.onTextsChanged = cli::MakeSwitchLabels;
  const auto t = PollClock::time_point(seconds(50));
  p.SetListed({{0x0A4D0101, "", ""},
               {0x0A4D0102, "02510a4d0102", "edge"},
               {0x0A4D0103, "", ""},
               {0x0A4D0104, "", ""}});
  p.Due(t);
  p.OnReply(test::SwitchAnswer("02510a4d0101", "a\"b\\c\n<i>\x1b\xff"), 0x0A4D0101,
            t + milliseconds(5), 1766000000.25);
  p.OnReply(test::SwitchAnswer("02510a4d0101", "twin"), 0x0A4D0103, t + milliseconds(6),
            1766000000.5);
  p.Due(t + seconds(3));
  p.SetListed({{0x0A4D0101, "", ""},
               {0x0A4D0102, "02510a4d0102", "edge"},
               {0x0A4D0103, "", ""},
               {0x0A4D0104, "", ""},
               {0x0A4D0105, "", "new"}});
  cli::MetricsInput in;
  p.TakeSamples(in.poller);
  in.lastRoundUnixSeconds = 1766000003.0;
  cli::MetricsRenderer renderer;
  const std::string text = renderer.Render(
      in, "1.17", om ? cli::MetricsFormat::OpenMetrics : cli::MetricsFormat::Text004);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
