// The main window's Monitor List operations: moving discovered switches in, adding
// one by address, deleting, opening a switch's web page, and the selection helpers
// of the device-operation buttons.
#pragma once

#include <string>

namespace quorix {

// "Add to Monitor List": moves every selected Discovery List switch.
void AddToMonitorList();
// Double click in the Discovery List: moves the one selected switch. Returns the
// notification's result, 0.
int AddDiscoveredOnDoubleClick();
// "Add item": the "Remote IP" dialog, then the hand-added switch's row.
void AddItemByAddress();
// "Delete item": removes every selected Monitor List switch after confirmation.
void DeleteMonitorItems();
// "Access web" and the Monitor List's double click (0, the notification's result).
void AccessWeb();
int AccessWebOnDoubleClick();

// The address a switch's web page is opened at; empty unless ipText is a
// well-formed dotted IPv4 address.
std::string WebAddressFor(const std::string& ipText);
// The box when nothing could open a switch's page: "Browser web fail", then
// why, with the address.
std::string WebPageFailText(const std::string& address);

// 1 several rows in either list, 2 none in either, 3 a Discovery List row, 4 one
// Monitor List row.
int ClassifySelection();

enum class WhichList { Discovery, Monitor };
// The slot of the first selected row's switch in that list's table (by its key
// text), or -1 when the list has no selected row. A Monitor List switch of
// version 2 revision 6 gets its row painted red.
int ResolveSelectedDevice(WhichList list);

}  // namespace quorix
