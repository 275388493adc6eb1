// The subcommands of quorix-cli. Each takes its own argv (argv[0] is its name) and
// returns the process's exit status.
#pragma once

namespace quorix::cli {

int RunDiscover(int argc, char** argv);
int RunPoll(int argc, char** argv);
int RunSet(int argc, char** argv);
int RunPassword(int argc, char** argv);
int RunDhcpRefresh(int argc, char** argv);
int RunUpgrade(int argc, char** argv);
int RunMonitorFile(int argc, char** argv);
int RunServe(int argc, char** argv);

}  // namespace quorix::cli
