// The list notifications the main window forwards: column clicks (sorting),
// item changing (a selection in one list clears the other) and clicks (the
// "DHCP Refresh" button).
#pragma once

#include "protocol/device_record.h"

namespace quorix {

// Column click on a list (kIdDiscoveryList or kIdMonitorList); a column that
// sorts gets the header's sort arrow.
void OnListColumnClick(int listId, int column);
// Sorts the list by the column in the given direction, as a click does; a
// column that does not sort is left alone.
void SortList(int listId, int column, bool ascending);
// Item changing on a list: clears the other list's selection first.
void OnListItemChanging(int listId);
// Click on a list: with exactly one row selected, enables "DHCP Refresh" for a
// DHCP switch of revision 3 or more and disables it otherwise.
void OnListClick(int listId);
// A selection the user made by key (arrows, Home, End, Ctrl+A) or by mouse: the
// button follows it as it follows a click.
void OnListSelectionChanged(int listId);
// Whether "DHCP Refresh" is offered for the switch: one in DHCP mode of
// revision 3 or more.
bool TakesDhcpRefresh(const DeviceRecord& r);
// Whether exactly one row is selected in the list and its switch takes a DHCP
// refresh.
bool SelectedSwitchTakesDhcpRefresh(int listId);

}  // namespace quorix
