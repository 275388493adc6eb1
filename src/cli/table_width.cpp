#include "cli/table_width.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/common_options.h"

namespace quorix::cli {

size_t TableWidth(const char* columnsEnv, int terminalColumns) {
  // A COLUMNS that is not a width is ignored, as by other tools.
  if (columnsEnv != nullptr) {
    if (std::optional<long> n = ParseCount(columnsEnv, 1, 100000)) return static_cast<size_t>(*n);
  }
  return terminalColumns > 0 ? static_cast<size_t>(terminalColumns) : 0;
}

size_t StdoutTableWidth() {
  winsize size{};
  int columns = 0;
  if (isatty(STDOUT_FILENO) == 1 && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
    columns = size.ws_col;
  return TableWidth(std::getenv("COLUMNS"), columns);
}

}  // namespace quorix::cli
