// A main window with both lists, recording seams (boxes, sender, dialogs, files,
// launcher) and reply datagrams built byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/device_tables.h"
#include "devices/list_notifications.h"
#include "devices/liveness.h"
#include "devices/reply_handler.h"
#include "devices/row_display.h"
#include "eventlog/event_log.h"
#include "platform/box_queue.h"
#include "platform/clock.h"
#include "platform/exe_path.h"
#include "platform/file_dialog.h"
#include "platform/launcher.h"
#include "platform/message_box.h"
#include "platform/wnd.h"
#include "protocol/bytes.h"
#include "protocol/mgmt.h"
#include "protocol/pending_request.h"
#include "settings/settings.h"
#include "support/process_state_reset.h"
#include "support/recording_message_box_host.h"
#include "support/recording_transport.h"
#include "ui/report_ctrl.h"

namespace quorix::test {

// SetUp stores this id in the settings and a Reply carries it by default, so requests and replies
// in these tests agree on it.
inline constexpr uint32_t kProtocolId = 0x7A3E51C4;

inline uint32_t Ip(int n) {
  return 0x0A000000u | static_cast<uint32_t>(n);
}  // 10.0.0.n
inline std::string IpText(int n) {
  return "10.0.0." + std::to_string(n);
}
// Only the low byte of n is kept, here and in MacText, so 1 and 257 name the same switch.
inline std::array<uint8_t, 6> Mac(int n) {
  return {0x00, 0x1a, 0x2b, 0x3c, 0x4d, static_cast<uint8_t>(n)};
}
inline std::string MacText(int n) {
  char t[16];
  std::snprintf(t, sizeof t, "001a2b3c4d%02x", n & 0xFF);
  return t;
}

// One reply datagram, written field by field with ByteWriter.
struct Reply {
  // The revision also decides how wide IpMode writes its value, so set it before adding that
  // option.
  uint16_t major = 2, minor = 1, revision = 2, command = kReplyDiscovery, sequence = 0;
  uint8_t result = 0;
  uint32_t protocolId = kProtocolId;
  std::array<uint8_t, 6> mac = Mac(1);
  std::vector<uint8_t> options;

  // The length field counts its own four-byte head as well as the value: a four-byte address gives
  // length 8. Options are appended and never replaced, so a second one of the same type leaves
  // both in the datagram; clear options first to have just the new one.
  Reply& Option(uint16_t type, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> o(4 + value.size());
    ByteWriter w(o);
    w.be16(type);
    w.be16(static_cast<uint16_t>(o.size()));
    w.bytes(value);
    options.insert(options.end(), o.begin(), o.end());
    return *this;
  }
  // The text goes in without a terminating zero; its end follows from the option's length alone.
  Reply& Text(uint16_t type, std::string_view text) {
    return Option(type, std::vector<uint8_t>(text.begin(), text.end()));
  }
  Reply& Address(uint16_t type, uint32_t value) {
    std::vector<uint8_t> v(4);
    ByteWriter(v).be32(value);
    return Option(type, v);
  }
  // Revision 1 carries the mode in one byte, other revisions in two bytes, high byte first.
  Reply& IpMode(uint16_t mode) {
    if (revision == 1) return Option(kOptIpMode, {static_cast<uint8_t>(mode)});
    std::vector<uint8_t> v(2);
    ByteWriter(v).be16(mode);
    return Option(kOptIpMode, v);
  }
  Reply& GroupInterval(int32_t seconds) {
    std::vector<uint8_t> v(4);
    // The cast keeps the bit pattern, so -1 goes out as four 0xFF bytes.
    ByteWriter(v).be32(static_cast<uint32_t>(seconds));
    return Option(kOptGroupInterval, v);
  }
  // Writes the 40 header bytes in wire order, then the options: MAC at offset 4, revision at 10,
  // command at 12, result at 15, protocol id at 16 and sequence at 26. The buffer is sized
  // beforehand, so a field added here must take its bytes from one of the zero runs.
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out(kHeaderSize + options.size());
    ByteWriter w(out);
    w.be16(major);
    w.be16(minor);
    w.bytes(mac);
    w.be16(revision);
    w.be16(command);
    w.u8(0);
    w.u8(result);
    w.be32(protocolId);
    w.zeros(6);
    w.be16(sequence);
    w.zeros(12);
    w.bytes(options);
    return out;
  }
};

// A discovery answer of switch n from 10.0.0.n with the usual options.
inline Reply Switch(int n) {
  Reply r;
  r.mac = Mac(n);
  r.Text(kOptProductName, "QV_ln8_p").Text(kOptSystemName, "sw" + std::to_string(n));
  r.Text(kOptLocation, "rack").Address(kOptSubnetMask, 0xFFFFFF00).Address(kOptGateway, Ip(254));
  // The mode is written for the default revision 2. A test that changes the revision afterwards
  // still has this two-byte value unless it clears the options and adds the mode again.
  r.IpMode(kIpStatic).GroupInterval(125);
  return r;
}

// Runs each modal dialog through a script; a dialog the script leaves open is
// cancelled.
class ScriptedDialogHost : public DialogHost {
 public:
  // Installs itself for its lifetime and puts the previous host back when destroyed, so nested
  // hosts must go in reverse order of creation.
  ScriptedDialogHost() : previous_(SetDialogHost(this)) {}
  ~ScriptedDialogHost() override { SetDialogHost(previous_); }
  // The dialog is initialised before the script runs, so the script finds its controls filled in.
  // Everything happens within this call, and the forced cancel gives a dialog without a script a
  // result too.
  int RunModal(CDialog& dialog) override {
    ++runs;
    dialog.InitDialog();
    if (script) script(dialog);
    if (!dialog.IsEnded()) dialog.EndDialog(kIdCancelButton);
    return dialog.Result();
  }
  // Modeless dialogs are only initialised: the script does not run and runs does not count them.
  void ShowModeless(CDialog& dialog) override { dialog.InitDialog(); }
  std::function<void(CDialog&)> script;
  int runs = 0;

 private:
  DialogHost* previous_;
};

inline DialogTemplate MainTemplate() {
  DialogTemplate t;
  t.id = 102;
  t.title = "Quorix Management Utility";
  t.controls = {
      {kIdDiscoveryList, ControlKind::ListView, "", {26, 15, 418, 103}},
      {kIdMonitorList, ControlKind::ListView, "", {26, 159, 418, 107}},
      {kIdDhcpRefreshButton, ControlKind::PushButton, "DHCP Refresh", {368, 299, 73, 12}}};
  return t;
}

inline std::vector<MenuItemTemplate> MainMenu() {
  return {{0,
           "Option",
           {{0,
             "Refresh time",
             {{kCmdRefresh15, "15 secs", {}},
              {kCmdRefresh30, "30 secs", {}},
              {kCmdRefresh60, "1 min", {}},
              {kCmdRefresh120, "2 mins", {}},
              {kCmdRefresh300, "5 mins", {}}}}}}};
}

// Stands in for the main window as owner of both lists. A simulated click or selection calls back
// into this class, which passes it to the handlers the program uses; those reach the lists through
// MainWindowParts.
class DevicesTest : public ::testing::Test, public ListOwner {
 protected:
  void SetUp() override {
    ResetProcessState();
    Settings& s = CurrentSettings();
    s.protocolId = kProtocolId;
    s.multicast_interface_on_off = 1;
    s.refresh_time.store(15);
    window_.SetMenu(std::make_unique<Menu>(MainMenu()));
    const char* dis[] = {"MAC Address", "IP Address",    "Protocol Version", "Product Name",
                         "System Name", "IP Mode",       "Location",         "Subnet Mask",
                         "Gateway",     "Group Interval"};
    // The column positions must match the kDis and kMon constants, since cells are read and sorted
    // by those numbers. The Monitor List has one column more, the status in front.
    for (int c = 0; c < 10; ++c) discovery_.InsertColumn(c, dis[c], kFormatLeft, 100);
    const char* mon[] = {
        "S",       "IP Address", "MAC Address", "Protocol Version", "Product Name",  "System Name",
        "IP Mode", "Location",   "Subnet Mask", "Gateway",          "Group Interval"};
    for (int c = 0; c < 11; ++c) monitor_.InsertColumn(c, mon[c], kFormatLeft, 100);
    discovery_.Attach(kIdDiscoveryList, this);
    monitor_.Attach(kIdMonitorList, this);
    MainWindowParts() = {&window_, &discovery_, &monitor_};
    SetUpMonitorImageList();
    // The error code that a failed send reports, seen in the expected texts as ErrorCode = 10051.
    sender_.lastError = 10051;
  }
  // MainWindowParts holds plain pointers to this fixture's members, so they are cleared before the
  // members are destroyed.
  void TearDown() override { MainWindowParts() = {}; }

  void OnItemChanging(int listId, int) override { OnListItemChanging(listId); }
  // The qualifier is needed: the member has the same name and parameter, so a plain call would
  // call itself without end.
  void OnListClick(int listId) override { quorix::OnListClick(listId); }
  void OnColumnClick(int listId, int column) override { OnListColumnClick(listId, column); }

  // As the window does: the reply, then the boxes it raised.
  void Feed(const Reply& r, uint32_t source) {
    HandleReply(r.Bytes(), source);
    ShowQueuedBoxes();
  }
  // Switch n answering a discovery from 10.0.0.n.
  void Discovered(int n) { Feed(Switch(n), Ip(n)); }

  // Puts switch n straight into the Monitor List as a moved discovery record.
  void Monitored(int n) {
    // The next free row is also the next free slot, which holds as long as rows and slots fill up
    // together from 0.
    int slot = monitor_.GetItemCount();
    DeviceRecord r{};
    CopyField(r.ipText, IpText(n));
    CopyField(r.macText, MacText(n));
    r.ipAddress = Ip(n);
    // -1 is the alive image, and the -1 in groupInterval below leaves the Group Interval cell
    // empty.
    r.notAliveLogged = -1;
    r.ipMode = kIpStatic;
    r.groupInterval = -1;
    {
      MonitorTableLock lock(MonitorTableMutex());  // the poll worker may be walking
      MonitorTable().slot[slot] = r;
    }
    ShowMonitorRow(slot);
  }

  std::string Cell(const CReportCtrl& list, int row, int column) {
    return list.GetItemText(row, column);
  }
  std::vector<std::string> Column(const CReportCtrl& list, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemText(r, column));
    return out;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const auto& b : boxes_.shown) out.push_back(b.text);
    return out;
  }

  CDialog window_{MainTemplate()};
  CReportCtrl discovery_;
  CReportCtrl monitor_;
  RecordingMessageBoxHost boxes_;
  RecordingTransport sender_;
};

// A temporary executable folder with its cfg folder.
class CfgFolder {
 public:
  CfgFolder() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real folder name afterwards.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorix-devices-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    root_ = pattern;
    std::filesystem::create_directories(root_ / "bin" / "cfg");
    SetExecutablePathOverride((root_ / "bin" / "quorix").string());
  }
  ~CfgFolder() {
    SetExecutablePathOverride("");
    // With an error code remove_all does not throw on a file system error, which would end the
    // program from inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::filesystem::path cfg() const { return root_ / "bin" / "cfg"; }
  std::filesystem::path root() const { return root_; }

  // A file that cannot be opened gives an empty vector, the same as an empty file.
  static std::vector<uint8_t> Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path root_;
};

}  // namespace quorix::test
