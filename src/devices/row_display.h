// How device records become rows of the Discovery and Monitor Lists: the
// columns, the texts of the cells, the status images.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/device_record.h"

namespace quorix {

class CReportCtrl;

// Image ids of the Monitor List's status image list: image 0 (never selected by a
// record state) and image 1, the not-alive icon.
inline constexpr int kIconWarning = 186;
inline constexpr int kIconNotAlive = 188;
inline constexpr int kImageNotAlive = 1;

// Columns of the two lists that the row display writes.
enum MonitorColumn : int {
  kMonStatus = 0,
  kMonIp = 1,
  kMonMac = 2,
  kMonVersion = 3,
  kMonProduct = 4,
  kMonSystemName = 5,
  kMonIpMode = 6,
  kMonLocation = 7,
  kMonMask = 8,
  kMonGateway = 9,
  kMonGroupInterval = 10,
};
enum DiscoveryColumn : int {
  kDisMac = 0,
  kDisIp = 1,
  kDisVersion = 2,
  kDisProduct = 3,
  kDisSystemName = 4,
  kDisIpMode = 5,
  kDisLocation = 6,
  kDisMask = 7,
  kDisGateway = 8,
  kDisGroupInterval = 9,
};

// "QVLN372_x" -> "QV-LN372/x"; "QV_a_b" -> "QV-a/b"; anything else unchanged.
std::string FormatProductName(std::string_view raw);
// 0 "Static", 1 "DHCP", 3 nothing, any other "Bootp".
std::string IpModeText(uint16_t ipMode);
// -1 nothing, 0 "disable", else the decimal text.
std::string GroupIntervalCell(const DeviceRecord& r);
// The same, a decimal text also written into the record's groupIntervalText.
std::string GroupIntervalText(DeviceRecord& r);
// Whether the lists carry the "Group Interval" column.
bool GroupIntervalShown();

// The fields a row can show, each with the lists' text of it.
enum class RowField : uint8_t {
  Mac,
  Ip,
  Version,
  Product,
  SystemName,
  IpMode,
  Location,
  Mask,
  Gateway,
  GroupInterval,
};

// Where a switch running its loader leaves cells unwritten: its group interval
// everywhere, and in the Monitor List its system name and location too.
enum class LoaderCells { KeepNames, OmitNames };

// The texts of a record's fields in the order of shown, the one source of the
// lists' rows and of the command line's columns; nullopt for a cell a list leaves
// as it is (a switch running its loader).
std::vector<std::optional<std::string>> RowTexts(const DeviceRecord& r,
                                                 std::span<const RowField> shown,
                                                 LoaderCells loader);

// Shows monitor slot i / discovery slot i as a row (inserted while the record's
// aliveState is 0, else rebuilt or updated where its key text is found).
void ShowMonitorRow(int i);
void ShowDiscoveryRow(int i);

// Paints the texts of a row red from firstColumn to the last column.
void PaintRowRed(CReportCtrl& list, int row, int firstColumn);

// The status image list of the Monitor List (icon ids in image order).
void SetUpMonitorImageList();

}  // namespace quorix
