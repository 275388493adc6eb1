// Fakes shared by the firmware tests: the recording transport stamped with the
// test clock, in-memory firmware files, and a timer runner that fires the
// timers of window models in time order.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/device_tables.h"
#include "devices/reply_handler.h"
#include "firmware/firmware_file.h"
#include "firmware/firmware_upgrade.h"
#include "firmware/transfer_state.h"
#include "firmware/upgrade_target.h"
#include "platform/box_queue.h"
#include "platform/clock.h"
#include "platform/exe_path.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"
#include "support/process_state_reset.h"
#include "support/recording_file_dialog_host.h"
#include "support/recording_message_box_host.h"
#include "support/recording_transport.h"
#include "support/scoped_runtime_folder.h"
#include "ui/report_ctrl.h"

namespace quorix::test {

using std::chrono::milliseconds;

// Fires the timers of watched windows in time order, as the skin's event loop would.
class TimerRunner {
 public:
  milliseconds now{0};

  void Watch(CDialog& window) {
    watchers_.push_back(std::make_unique<Watcher>(this, &window));
    window.SetObserver(watchers_.back().get());
  }

  // Moves the time forward by d, firing every timer that falls due on the way.
  void Advance(milliseconds d) {
    milliseconds end = now + d;
    for (int fired = 0; fired < 100000; ++fired) {
      auto next = due_.end();
      for (auto it = due_.begin(); it != due_.end(); ++it)
        if (next == due_.end() || it->second.at < next->second.at ||
            (it->second.at == next->second.at && it->second.order < next->second.order))
          next = it;
      if (next == due_.end() || next->second.at > end) break;
      auto [window, id] = next->first;
      now = next->second.at;
      next->second.at = now + milliseconds(window->TimerPeriod(id));
      next->second.order = ++order_;
      if (window->IsEnded()) {
        due_.erase(next);
        continue;
      }
      window->FireTimer(id);
    }
    now = end;
  }

 private:
  struct Due {
    milliseconds at;
    long order;
  };
  struct Watcher : WindowObserver {
    Watcher(TimerRunner* r, CDialog* w) : runner(r), window(w) {}
    void ControlChanged(int) override {}
    void TitleChanged() override {}
    void MenuChanged() override {}
    void Ended() override {}
    void TimerChanged(int id) override {
      auto key = std::make_pair(window, id);
      if (window->IsTimerRunning(id))
        runner->due_[key] = {runner->now + milliseconds(window->TimerPeriod(id)), ++runner->order_};
      else
        runner->due_.erase(key);
    }
    TimerRunner* runner;
    CDialog* window;
  };
  std::vector<std::unique_ptr<Watcher>> watchers_;
  std::map<std::pair<CDialog*, int>, Due> due_;
  long order_ = 0;
};

// The main window as far as the firmware upgrade needs it: it passes its timer
// ticks on to the verification.
class TestMainWindow : public CDialog {
 public:
  TestMainWindow() : CDialog(DialogTemplate{}) {}

 protected:
  void OnTimer(int timerId) override { OnVerificationTimer(timerId); }
};

// Firmware files held in memory; a path that is not listed cannot be opened.
struct MemoryFiles {
  std::map<std::string, std::vector<uint8_t>> files;
  std::optional<uint64_t> reportedSize;          // a size to report instead of the real one
  std::map<std::string, FileIdentity> identity;  // which file each path is (all alike unset)

  FirmwareReader Reader() {
    return [this](const std::string& path, uint64_t offset, std::span<uint8_t> out) {
      FirmwareBlockRead r;
      auto it = files.find(path);
      if (it == files.end()) return r;
      r.opened = true;
      r.fileSize = reportedSize ? *reportedSize : it->second.size();
      if (auto id = identity.find(path); id != identity.end()) r.identity = id->second;
      for (uint64_t i = offset; i < it->second.size() && r.length < out.size(); ++i)
        out[r.length++] = it->second[i];
      return r;
    };
  }
};

inline std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

// A reply of only the 40-byte header from the switch at mac, arriving from ip,
// handed to reply reception.
inline void HeaderReply(const char* mac, uint32_t ip, uint16_t command, uint16_t sequence = 0) {
  std::array<uint8_t, 40> d{};
  MgmtHeader h;
  h.versionMajor = 2;
  h.versionMinor = 1;
  TextToBytes(mac, h.targetMac);
  h.command = command;
  h.protocolId = CurrentSettings().protocolId;
  h.sequence = sequence;
  EncodeHeader(h, d);
  HandleReply(d, ip);
  ShowQueuedBoxes();
}

inline std::vector<uint8_t> Ack(uint16_t block) {
  return {0, 4, uint8_t(block >> 8), uint8_t(block)};
}

inline constexpr uint32_t kSwitchIp = 0xC0A8010A;  // 192.168.1.10
inline constexpr uint32_t kSwitchMask = 0xFFFFFF00;
inline constexpr const char* kSwitchMac = "00c0f2112233";
inline constexpr int kTftpMessage = 33276;

inline DeviceRecord SwitchRecord() {
  DeviceRecord r{};
  CopyField(r.macText, kSwitchMac);
  CopyField(r.ipText, "192.168.1.10");
  r.ipAddress = kSwitchIp;
  r.subnetMask = kSwitchMask;
  r.versionMajor = 2;
  r.versionMinor = 1;
  return r;
}

// A main window with both lists, the seams answered, the shared upgrade state
// reset and the event log in a folder of its own.
class FirmwareEnv : public ::testing::Test {
 protected:
  FirmwareEnv() : root_(MadeTempFolder()), mainWindow() {
    net.clock = &timers.now;
    std::filesystem::create_directories(root_ / "cfg");
    exePath_ = std::make_unique<ScopedExecutablePath>((root_ / "quorix").string());
    ResetProcessState();
    CurrentSettings().protocolId = 0x12345678;
    CopyField(Pending().upgradeMacText, kSwitchMac);
    MainWindowParts() = WindowParts{&mainWindow, &discoveryList, &monitorList};
    timers.Watch(mainWindow);
  }
  ~FirmwareEnv() override {
    // A verification this test started ends on this main window's timer.
    if (Verification().Running()) timers.Advance(std::chrono::seconds(300));
    EXPECT_FALSE(Verification().Running());
    FirmwareDialogs().clear();
    MainWindowParts() = WindowParts{};
    exePath_.reset();
    std::filesystem::remove_all(root_);
  }

  // A folder of this test's own (a parameterised test's name holds a '/', which
  // made a folder inside a folder that stayed behind).
  static std::filesystem::path MadeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-fw-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }

  std::string LogText() const {
    std::FILE* f = std::fopen((root_ / "cfg" / "syslog.log").c_str(), "rb");
    if (!f) return {};
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
  }
  std::string Folder() const { return root_.string(); }

  std::filesystem::path root_;
  std::unique_ptr<ScopedExecutablePath> exePath_;
  ScopedRuntimeFolder run_;  // the uploads' claims, apart from other tests'

 public:
  TimerRunner timers;
  RecordingTransport net;
  RecordingMessageBoxHost boxes;
  RecordingFileDialogHost files;
  TestMainWindow mainWindow;
  CReportCtrl discoveryList;
  CReportCtrl monitorList;
};

}  // namespace quorix::test
