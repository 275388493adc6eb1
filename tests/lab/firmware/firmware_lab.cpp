// Firmware upgrades against a simulated switch: the whole dialog, the upload and
// the verification, with and without lost packets.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

#include "devices/device_tables.h"
#include "firmware/firmware_upgrade_dialog.h"
#include "firmware/tftp_transfer.h"
#include "lab/devices/lab_app.h"

namespace quorix::lab {
namespace {

// Upgrade drives the real windows through discovery, monitoring and the upgrade dialog against one
// simulator, and returns an Outcome that the tests judge. Succeeded and Failed read the verdict
// from the texts the user would see, while the stored file is compared separately with the image
// sent. That separation lets a run catch a success message over a wrong image. Without loss only
// success passes; with loss either verdict does, but never a differing stored file.
constexpr const char* kMacHex = "02510a4d0101";

// The seed fixes the bytes, and Upgrade passes the size as seed, so a failing run can be repeated
// with the same image.
std::vector<uint8_t> Image(size_t size, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> b(size);
  for (auto& v : b) v = static_cast<uint8_t>(gen());
  return b;
}

// A file that cannot be opened gives an empty vector, which Upgrade takes as nothing stored.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The defaults are what an early return from Upgrade hands back: no boxes and nothing stored,
// which neither Succeeded nor Failed accepts.
struct Outcome {
  std::vector<std::string> boxes;
  std::string state;  // the dialog's "Upgrade State" text at the end
  double seconds = 0;
  bool stored = false;
  bool identical = false;
};

// How long the upgrade's state text may stay the same before the upload counts
// as stalled: far more than the restart wait and a loaded machine's pauses.
constexpr milliseconds kStall(30000);

// Discovers the switch, opens the upgrade dialog on its Monitor List row and
// runs the upgrade until its result shows. dataTimerMs replaces the 1500 ms
// resend period (the model's timer, fired sooner so that lost blocks cost
// milliseconds rather than seconds). The upload's pace is the machine's, so the
// wait ends early only when the upload stalls (kStall); limit bounds the whole.
Outcome Upgrade(const std::vector<std::string>& keys, size_t size, int dataTimerMs,
                milliseconds limit) {
  std::vector<std::string> args = {
      "--count",         "1",     "--first-ip", "10.77.1.1", "--prefix", "16",     "--set",
      "password=secret", "--set", "wait-a=1",   "--set",     "wait-b=1", "--quiet"};
  for (const auto& k : keys) {
    args.push_back("--set");
    args.push_back(k);
  }
  Simulator sim("sw1", args);
  Outcome out;
  EXPECT_TRUE(sim.running());
  if (!sim.running()) return out;
  LabApp app;
  const std::string path = (app.root() / "fw.bin").string();
  const std::vector<uint8_t> image = Image(size, static_cast<uint32_t>(size));
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(size));
  }
  app.DiscoverAndWait();
  EXPECT_EQ(app.discovery().GetItemCount(), 1);
  if (app.discovery().GetItemCount() != 1) return out;
  SelectOnly(app.discovery(), 0);
  app.window().Click(kIdAddToMonitorButton);
  SelectOnly(app.monitor(), 0);

  CDialog* dialog = nullptr;
  app.onModeless = [&](CDialog& d, WindowTimers& t) {
    dialog = &d;
    if (dataTimerMs > 0) t.periodOverride[kDataTimer] = dataTimerMs;
  };
  app.window().Click(kIdUpgradeButton);
  EXPECT_NE(dialog, nullptr) << (app.BoxCount() ? app.boxes.shown.back().text : "");
  if (!dialog) return out;
  EXPECT_EQ(dialog->GetDlgItemText(kIdFwDeviceIp), "10.77.1.1");
  dialog->TypeText(kIdFwPath, path);
  dialog->TypeText(kIdFwPassword, "secret");
  const auto start = Clock::now();
  const size_t from = app.BoxCount();
  dialog->Click(kIdFwStart);
  bool ended = false;
  bool stalled = false;
  std::string moved;  // the state text when it last changed
  auto movedAt = Clock::now();
  app.PumpUntil(
      [&] {
        if (dialog->IsEnded()) ended = true;
        if (!ended) out.state = dialog->GetDlgItemText(kIdFwState);
        if (out.state.rfind("Firmware upgrade failed", 0) == 0) return true;
        for (const auto& b : app.BoxesSince(from))
          if (b == "Upgrade successful" || b == "Upgrade fail" ||
              b.rfind("Firmware upgrade failed", 0) == 0 || b.find("error") != std::string::npos)
            return true;
        if (out.state != moved) {
          moved = out.state;
          movedAt = Clock::now();
        }
        stalled = Clock::now() - movedAt > kStall;
        return stalled;
      },
      limit);
  out.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  out.boxes = app.BoxesSince(from);
  const std::vector<uint8_t> stored = ReadAll(sim.StoredFile(kMacHex, "fw.bin"));
  out.stored = !stored.empty();
  out.identical = stored == image;
  std::printf("upgrade of %zu bytes (%s): %.1f s, state \"%s\", boxes:", size,
              keys.empty() ? "no loss" : keys[0].c_str(), out.seconds, out.state.c_str());
  for (const auto& b : out.boxes) std::printf(" \"%s\"", b.c_str());
  std::printf(", stored %s%s\n",
              out.identical ? "identical"
              : out.stored  ? "DIFFERENT"
                            : "nothing",
              stalled ? ", stalled" : "");
  return out;
}

bool Succeeded(const Outcome& o) {
  return std::find(o.boxes.begin(), o.boxes.end(), "Upgrade successful") != o.boxes.end();
}

bool Failed(const Outcome& o) {
  if (o.state.rfind("Firmware upgrade failed", 0) == 0) return true;
  for (const auto& b : o.boxes)
    if (b == "Upgrade fail" || b.rfind("Firmware upgrade failed", 0) == 0) return true;
  return false;
}

TEST(FirmwareLab, FullUpgradeEndsInSuccessWithTheExactImageStored) {
  // Neither a whole number of blocks nor short: the final block is partial.
  Outcome o = Upgrade({}, 3 * 1024 * 1024 + 1234, 0, milliseconds(150000));
  EXPECT_EQ(o.boxes, std::vector<std::string>{"Upgrade successful"});
  EXPECT_TRUE(o.identical);
}

void LossRun(const char* drop) {
  Outcome o = Upgrade({std::string("tftp-drop=") + drop, "tftp-seed=7"}, 8 * 1024 * 1024, 5,
                      milliseconds(400000));
  EXPECT_TRUE(Succeeded(o) || Failed(o)) << "no result within the time";
  EXPECT_FALSE(Succeeded(o) && Failed(o));
  if (Succeeded(o)) {
    EXPECT_TRUE(o.identical) << "success reported for an image that differs";
  }
  if (o.stored) {
    EXPECT_TRUE(o.identical) << "the switch stored a corrupted image";
  }
}

TEST(FirmwareLab, Loss5PercentEndsInAnExactImageOrTheFailureText) {
  LossRun("0.05");
}

TEST(FirmwareLab, Loss20PercentEndsInAnExactImageOrTheFailureText) {
  LossRun("0.2");
}

}  // namespace
}  // namespace quorix::lab
