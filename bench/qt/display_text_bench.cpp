// The Qt skin's cost of the firmware upload's per-block texts: the state line and
// the progress value set for every block, with the event loop turning once per
// block as it does while an upload runs (offscreen).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdio>
#include <string>

#include "firmware/firmware_upgrade_dialog.h"
#include "qt/dialog_window.h"

namespace quorix {
namespace {

void BM_UploadTextsPerBlock(benchmark::State& state) {
  CDialog dialog(FirmwareUpgradeTemplate());
  DialogWindow window(dialog);
  window.show();
  QApplication::processEvents();
  uint32_t sent = 0;
  char text[64];
  for (auto _ : state) {
    sent += 512;
    std::snprintf(text, sizeof text, "Upgrade...%u/33553919 bytes", sent);
    dialog.SetDlgItemText(kIdFwState, text);
    dialog.SetDlgItemText(kIdFwProgress, std::to_string(uint64_t{sent} * 100 / 33553919));
    QApplication::processEvents();
  }
}
BENCHMARK(BM_UploadTextsPerBlock);

}  // namespace
}  // namespace quorix

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
