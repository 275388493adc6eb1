// What quorix-cli's exit status tells a script.
#pragma once

namespace quorix::cli {

enum ExitStatus : int {
  kExitOk = 0,
  kExitFailed = 1,    // a switch or the network refused or did not answer
  kExitUsage = 2,     // a usage or input error; nothing was sent
  kExitSomeDown = 3,  // poll --once, discover --expect: some switches did not answer
};

}  // namespace quorix::cli
