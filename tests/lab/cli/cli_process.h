// quorix-cli run as a child process in the lab's PC namespace: its own copy in a
// work folder with a cfg/ of its own (the build's define.ecf), so its log never
// lands in the build tree; output captured, run time bounded.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quorix::lab {

struct CliResult {
  int status = -1;  // exit status; -1 when it did not end by itself
  std::string out, err;
  long maxRssKb = 0;  // the child's peak resident set
  double seconds = 0;
  double cpuSeconds = 0;  // the child's user and system time
};

class CliProcess {
 public:
  // Starts quorix-cli (or the program exe) with args; input is written to its
  // standard input, which is then closed. env: NAME=value entries added to its
  // environment.
  CliProcess(const std::vector<std::string>& args, const std::string& input = "",
             const std::string& exe = "", const std::vector<std::string>& env = {});
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int signal);
  pid_t Pid() const { return pid_; }
  // Without waiting: false once it has ended (Wait then returns at once).
  bool Running();
  // Reads its output until it ends or limit passes (then it is killed).
  CliResult Wait(std::chrono::milliseconds limit);
  // Output so far (reads what is waiting without blocking).
  const std::string& OutSoFar();
  const std::string& ErrSoFar();  // standard error, the same way

 private:
  void Pump(int timeoutMs);
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  rusage usage_{};
  int out_ = -1, err_ = -1;
  CliResult result_;
  std::chrono::steady_clock::time_point start_;
};

CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "",
                 std::chrono::milliseconds limit = std::chrono::seconds(120));

// The work folder of this test process (made on first use, removed at exit).
const std::filesystem::path& CliWorkFolder();

}  // namespace quorix::lab
