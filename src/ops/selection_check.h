// The selection check that the device-operation buttons share.
#pragma once

namespace quorix {

// Finds the one switch the operation is for and stores it in Selection(); with
// storeRowCounts, the row counts of both lists are stored first (for the duplicate
// check). Returns false after showing why no switch was chosen.
bool RunSelectionCheck(bool storeRowCounts);

}  // namespace quorix
