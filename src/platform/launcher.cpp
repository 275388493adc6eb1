#include "platform/launcher.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/wnd.h"

extern char** environ;

namespace quorix {
namespace {

class SpawnLauncher : public LauncherHost {
 public:
  bool Launch(const std::vector<std::string>& argv, LaunchFailed failed) override {
    if (argv.empty() || argv[0].empty()) return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // glibc's posix_spawnp reports a failed exec as an error, so a missing
    // program is a failure here rather than a child that exits at once.
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    // The caller never waits; reap the child so it does not linger as a zombie,
    // and tell the caller when it ended in failure (an opener finding no handler).
    std::thread([pid, failed = std::move(failed)] {
      int status = 0;
      pid_t done;
      while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      const bool ok = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!ok && failed) PostToGui(failed);
    }).detach();
    return true;
  }
};

SpawnLauncher g_spawn;
LauncherHost* g_host = &g_spawn;

}  // namespace

bool LaunchProgram(const std::string& program, const std::vector<std::string>& args,
                   LaunchFailed failed) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return g_host->Launch(argv, std::move(failed));
}

bool OpenDocument(const std::string& target, LaunchFailed failed) {
  if (LaunchProgram("xdg-open", {target}, failed)) return true;
  if (failed) failed();
  return false;
}

LauncherHost* SetLauncherHost(LauncherHost* host) {
  LauncherHost* previous = g_host;
  g_host = host ? host : &g_spawn;
  return previous;
}

}  // namespace quorix
