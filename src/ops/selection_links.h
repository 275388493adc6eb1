// Selection helpers of the Monitor List operations that this module calls; kept
// here until their own header exists.
#pragma once

namespace quorix {

// 1 more than one row in a list, 2 none, 3 a Discovery List row, 4 one Monitor row.
int ClassifySelection();
// The selected switch's slot in the Monitor (true) or Discovery (false) table.
int ResolveSelectedDevice(bool monitorList);

}  // namespace quorix
