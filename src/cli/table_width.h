// How wide a table for people may be: COLUMNS when set (a pipe too: the user
// asked), else the terminal's width when standard output is one; otherwise no
// limit, so that what scripts read from a pipe or a file keeps every column.
#pragma once

#include <cstddef>

namespace quorix::cli {

// columnsEnv: COLUMNS (nullptr when unset); terminalColumns: the width of the
// terminal on standard output, 0 when it is none. 0 means no limit.
size_t TableWidth(const char* columnsEnv, int terminalColumns);
size_t StdoutTableWidth();

}  // namespace quorix::cli
