// What several lab tests of the command line share: serve run as a child with
// the work folder's Monitor List, a command run beside the headless window while
// the window keeps its liveness rounds, and a Monitor List file written whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lab/cli/cli_process.h"
#include "lab/devices/lab_app.h"

namespace quorix::lab {

// How often what occurs in text.
int Count(const std::string& text, const std::string& what);
// The exit status (-1 when it did not exit) and standard output of a shell
// command of a test's own fixed text, ended after limit seconds.
std::pair<int, std::string> ShellOutput(const std::string& command, int limit = 60);
// The value of a switch's sample of metric in serve's metrics, found by its
// address through quorix_switch_info's switch label; empty when it has none.
std::string SwitchValue(const std::string& metrics, const std::string& metric,
                        const std::string& ip);
// Whether serve's metrics say ip is up (1) or down (0); -1 when it is not watched.
int UpValue(const std::string& metrics, const std::string& ip);

// Writes the work folder's cfg/monitor.cfg with these addresses, replacing it whole.
void WriteMonitorFile(const std::vector<uint32_t>& ips);

// quorix-cli serve on 127.0.0.1:port every period seconds, with the work
// folder's cfg/ (its monitor.cfg) and args.
struct ServeProcess {
  ServeProcess(int port, double period, const std::vector<std::string>& args);
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  // Waits until /healthz answers 200 (at most 10 s).
  bool Ready();
  // SIGTERM, as systemd stops it: exit status 0 and its log.
  CliResult Stop();

  int port;
  CliProcess process;
  bool stopped = false;
};

// Runs the window's loop in short slices until done() (nothing else wakes it
// when a child ends).
void PumpUntilDone(LabApp& app, const std::function<bool()>& done, std::chrono::milliseconds limit);

// A command run while the window keeps its liveness rounds: the poll worker's
// pass, then timer 1 (which judges who missed it), as the program does each
// period.
CliResult RunBesideWindow(LabApp& app, const std::vector<std::string>& args,
                          const std::string& input = "");

}  // namespace quorix::lab
