// Headless harness for the device-operation dialogs: a dialog host that runs a
// script against each modal dialog, a sender that records every datagram, the two
// lists and tables, and a main window.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "devices/device_tables.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"
#include "support/process_state_reset.h"
#include "support/recording_message_box_host.h"
#include "support/recording_transport.h"
#include "ui/report_ctrl.h"

namespace quorix::test {

// Runs InitDialog, then the script for the dialog's title; a dialog the script
// leaves open is cancelled, as a user closing it would.
class ScriptedDialogHost : public DialogHost {
 public:
  using Script = std::function<void(CDialog&)>;
  // Installs itself and keeps the host it replaces, which the destructor puts back. Nested hosts
  // therefore have to be destroyed in reverse order of creation.
  ScriptedDialogHost() : previous_(SetDialogHost(this)) {}
  ~ScriptedDialogHost() override { SetDialogHost(previous_); }

  int RunModal(CDialog& dialog) override {
    // Taken before InitDialog, so a title set during initialisation is not the one recorded.
    titles.push_back(dialog.GetWindowText());
    dialog.InitDialog();
    if (script) script(dialog);
    // Noted before the cancel below, after which the dialog would no longer count as open.
    stillOpenAfterScript = !dialog.IsEnded();
    if (!dialog.IsEnded()) dialog.EndDialog(kIdCancelButton);
    return dialog.Result();
  }
  void ShowModeless(CDialog& dialog) override { dialog.InitDialog(); }

  // Stays installed after a dialog ends and runs for each later modal one until replaced. When
  // empty, the dialog is initialised and then cancelled.
  Script script;
  std::vector<std::string> titles;
  bool stillOpenAfterScript = false;

 private:
  DialogHost* previous_;
};

// One option of a datagram: its type and value bytes.
struct WireOption {
  uint16_t type;
  std::vector<uint8_t> value;
  std::string Text() const { return std::string(value.begin(), value.end()); }
  // Reads the bytes most significant first, so 01 02 gives 258. An empty value gives 0, and beyond
  // four bytes only the last four count.
  uint32_t U32() const {
    uint32_t v = 0;
    for (uint8_t b : value) v = v << 8 | b;
    return v;
  }
};

// Walks the options that follow the fixed header. The length field counts its own four bytes of
// type and length, so a length of 4 is an empty value and 10 carries six bytes. On a malformed
// option it records a failure and returns what was read so far.
inline std::vector<WireOption> OptionsOf(const std::vector<uint8_t>& d) {
  std::vector<WireOption> out;
  size_t pos = kHeaderSize;
  while (pos + 4 <= d.size()) {
    uint16_t type = static_cast<uint16_t>(d[pos] << 8 | d[pos + 1]);
    size_t len = static_cast<size_t>(d[pos + 2] << 8 | d[pos + 3]);
    // A length below 4 would make the value range run backwards, and a length of 0 would also
    // leave the position standing still.
    if (len < 4 || pos + len > d.size()) {
      ADD_FAILURE() << "malformed option at " << pos;
      break;
    }
    out.push_back({type, std::vector<uint8_t>(d.begin() + pos + 4, d.begin() + pos + len)});
    pos += len;
  }
  // The loop ends when fewer than four bytes remain, so one to three stray bytes show up here. A
  // datagram shorter than the header fails here too.
  EXPECT_EQ(pos, d.size()) << "bytes after the last option";
  return out;
}

inline std::vector<uint16_t> TypesOf(const std::vector<WireOption>& options) {
  std::vector<uint16_t> types;
  for (const auto& o : options) types.push_back(o.type);
  return types;
}

// Returns the first option of the type, or null if there is none. The pointer leads into the
// caller's vector, so that vector must outlive it and stay unchanged; do not pass a temporary.
inline const WireOption* Find(const std::vector<WireOption>& options, uint16_t type) {
  for (const auto& o : options)
    if (o.type == type) return &o;
  return nullptr;
}

inline uint32_t Ip(const char* dotted) {
  uint32_t v = 0;
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value.
  EXPECT_TRUE(ParseDotted(dotted, v)) << dotted;
  return v;
}

// Sets bit n - 1 of the settable bitmap for each option n, plus raw bits.
inline void AllowOptions(DeviceRecord& r, std::initializer_list<unsigned> options,
                         std::initializer_list<unsigned> bits = {}) {
  // Clears the bitmap first, so a call replaces earlier choices instead of adding to them. Options
  // count from 1 and raw bits from 0: option 22 is bit 21 of word 0, while option 33 and raw bit
  // 32 are both bit 0 of word 1.
  std::memset(r.settableOptions, 0, sizeof r.settableOptions);
  for (unsigned n : options) r.settableOptions[(n - 1) / 32] |= 1u << ((n - 1) % 32);
  for (unsigned b : bits) r.settableOptions[b / 32] |= 1u << (b % 32);
}

constexpr uint32_t kProtocolId = 0x7A3E51C4;

// Tables, lists and the main window, all empty; settings with the group interval
// option on.
class OpsFixture : public ::testing::Test {
 protected:
  OpsFixture() : window_(DialogTemplate{}) {}

  // Derived fixtures call this first, because the reset comes before the shared state is filled in
  // and would otherwise undo their own setup.
  void SetUp() override {
    ResetProcessState();
    for (int c = 0; c < 11; ++c) monitorList_.InsertColumn(c, "c", kFormatLeft, 50);
    for (int c = 0; c < 10; ++c) discoveryList_.InsertColumn(c, "c", kFormatLeft, 50);
    // The process-wide parts point at members of this fixture, so TearDown has to clear them
    // before the fixture is destroyed.
    MainWindowParts() = WindowParts{&window_, &discoveryList_, &monitorList_};
    Settings& s = CurrentSettings();
    s.protocolId = kProtocolId;
    s.multicast_interface_on_off = 1;
    s.multicast_timer_flag = 1;
    s.multicast_timer = 125;
  }
  void TearDown() override { MainWindowParts() = WindowParts{}; }

  // A switch record with names, addresses and every change option settable.
  static DeviceRecord Switch(const char* mac, const char* ip) {
    DeviceRecord r;
    // With the record zeroed, each strncpy below, limited to one byte less than its field, leaves
    // a terminating zero even when the text is cut short.
    std::memset(&r, 0, sizeof r);
    std::strncpy(r.macText, mac, sizeof r.macText - 1);
    std::strncpy(r.ipText, ip, sizeof r.ipText - 1);
    // Addresses are held both as text and as numbers. A test that changes one form has to change
    // the other to keep the record consistent.
    r.ipAddress = Ip(ip);
    std::strncpy(r.productName, "QV_LN24_G", sizeof r.productName - 1);
    std::strncpy(r.systemName, "edge", sizeof r.systemName - 1);
    std::strncpy(r.location, "hall", sizeof r.location - 1);
    std::strncpy(r.maskText, "255.255.255.0", sizeof r.maskText - 1);
    std::strncpy(r.gatewayText, "10.1.2.254", sizeof r.gatewayText - 1);
    r.subnetMask = Ip("255.255.255.0");
    r.gateway = Ip("10.1.2.254");
    r.versionMajor = 2;
    r.versionMinor = 1;
    r.versionRevision = 2;
    r.ipMode = kIpStatic;
    r.groupInterval = 300;
    r.answered = 1;
    AllowOptions(r, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 22}, {32});
    return r;
  }

  // Gives the record the next table slot and appends a list row. As long as no row is removed, the
  // returned slot is also the row number to pass to Select.
  int AddMonitored(const DeviceRecord& r) {
    int slot = monitorCount_++;
    MonitorTable().slot[slot] = r;
    int row = monitorList_.InsertItem(monitorList_.GetItemCount(), "");
    monitorList_.SetItemText(row, 1, r.ipText);
    return slot;
  }
  int AddDiscovered(const DeviceRecord& r) {
    int slot = discoveryCount_++;
    DiscoveryTable().slot[slot] = r;
    discoveryList_.InsertItem(discoveryList_.GetItemCount(), r.macText);
    return slot;
  }
  // Only adds to the selection; rows selected earlier are not cleared here.
  static void Select(CReportCtrl& list, std::vector<int> rows) {
    for (int row : rows) list.SetItemState(row, kStateSelected, kStateSelected);
  }

  CDialog window_;
  CReportCtrl monitorList_;
  CReportCtrl discoveryList_;
  int monitorCount_ = 0;
  int discoveryCount_ = 0;
  // The host, the sender and the boxes are declared after the window and lists, so they are
  // destroyed first, while those still exist.
  ScriptedDialogHost host_;
  RecordingTransport sender_;
  RecordingMessageBoxHost boxes_;
};

// Header fields of a sent datagram.
inline uint16_t Be16(const std::vector<uint8_t>& d, size_t at) {
  // at() throws on a datagram that is too short, so the test fails instead of reading past the
  // end.
  return static_cast<uint16_t>(d.at(at) << 8 | d.at(at + 1));
}
inline uint32_t Be32(const std::vector<uint8_t>& d, size_t at) {
  // Each byte that could reach the sign bit is widened first; a plain int shifted by 24 could
  // overflow for bytes of 0x80 and above.
  return uint32_t{d.at(at)} << 24 | uint32_t{d.at(at + 1)} << 16 | uint32_t{d.at(at + 2)} << 8 |
         d.at(at + 3);
}

// The 40 header bytes of a change request, as a peer reads them.
inline void ExpectChangeHeader(const std::vector<uint8_t>& d, uint16_t command,
                               const std::vector<uint8_t>& mac, uint16_t minor = 0,
                               uint16_t revision = 0, uint16_t sequence = 0) {
  // A fatal failure leaves only this helper, and the calling test goes on.
  ASSERT_GE(d.size(), kHeaderSize);
  EXPECT_EQ(Be16(d, 0), 2);
  EXPECT_EQ(Be16(d, 2), minor);
  EXPECT_EQ(std::vector<uint8_t>(d.begin() + 4, d.begin() + 10), mac);
  EXPECT_EQ(Be16(d, 10), revision);
  EXPECT_EQ(Be16(d, 12), command);
  EXPECT_EQ(Be16(d, 14), 0);
  EXPECT_EQ(Be32(d, 16), kProtocolId);
  EXPECT_EQ(Be16(d, 26), sequence);
  for (size_t i = 28; i < kHeaderSize; ++i) EXPECT_EQ(d[i], 0) << "reserved byte " << i;
}

}  // namespace quorix::test
