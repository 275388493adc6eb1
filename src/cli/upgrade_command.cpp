#include "cli/commands.h"
#include "cli/exit_status.h"
namespace quorix::cli {
int RunUpgrade(int, char**) {
  return kExitUsage;
}
}  // namespace quorix::cli
