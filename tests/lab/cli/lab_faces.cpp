/*
 * Holds what the command line's lab tests share: counting text, looking up metrics, writing a
 * Monitor List, and running serve or a command as a child. ServeProcess wraps a CliProcess and
 * asks /healthz whether it is up. PumpUntilDone and RunBesideWindow switch between the child and
 * the window's loop, because the window lives on the test's own thread and would stand still
 * during a blocking wait.
 */
#include "lab/cli/lab_faces.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "devices/liveness.h"
#include "devices/monitor_file.h"
#include "lab/cli/http_client.h"
#include "protocol/bytes.h"
#include "protocol/text_codec.h"
#include "res/main_window.h"

namespace quorix::lab {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::pair<int, std::string> ShellOutput(const std::string& command, int limit) {
  // timeout sends SIGTERM at the limit and SIGKILL 5 s later; a command ended by the SIGTERM shows
  // as exit status 124.
  const std::string bounded = "timeout -k 5 " + std::to_string(limit) + " " + command;
  FILE* p = popen(bounded.c_str(), "r");
  if (p == nullptr) return {-1, ""};
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search goes on one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string SwitchValue(const std::string& metrics, const std::string& metric,
                        const std::string& ip) {
  // The leading newline ties the match to the start of a line, so a comment line that mentions the
  // metric is passed over.
  const std::string info = "\nquorix_switch_info{switch=\"";
  for (size_t line = metrics.find(info); line != std::string::npos;
       line = metrics.find(info, line + 1)) {
    const size_t end = metrics.find('\n', line + 1);
    const std::string text = metrics.substr(line + info.size(), end - line - info.size());
    if (text.find("\",ip=\"" + ip + "\"") == std::string::npos) continue;
    const std::string series = text.substr(0, text.find('"'));
    // The info line gave the switch label; the sample is looked up by that label alone, as in
    // quorix_switch_up{switch="x"} 1.
    const std::string sample = "\n" + metric + "{switch=\"" + series + "\"} ";
    const size_t at = metrics.find(sample);
    if (at == std::string::npos) return "";
    const size_t value = at + sample.size();
    return metrics.substr(value, metrics.find('\n', value) - value);
  }
  return "";
}

int UpValue(const std::string& metrics, const std::string& ip) {
  const std::string value = SwitchValue(metrics, "quorix_switch_up", ip);
  return value.empty() ? -1 : value == "1" ? 1 : 0;
}

void WriteMonitorFile(const std::vector<uint32_t>& ips) {
  std::vector<DeviceRecord> records;
  for (uint32_t ip : ips) {
    // The record starts as zeros and the copy leaves out the last byte, so ipText stays
    // terminated.
    DeviceRecord r{};
    r.ipAddress = ip;
    const std::string text = DottedText(ip);
    text.copy(r.ipText, sizeof r.ipText - 1);
    records.push_back(r);
  }
  const std::vector<uint8_t> bytes = MonitorFileBytesOf(records);
  std::filesystem::create_directories(CliWorkFolder() / "cfg");
  // The bytes go to a file beside the target, closed at the end of the statement, and the rename
  // then swaps it in: a reader finds the old list or the new one, not half of one.
  std::ofstream(CliWorkFolder() / "cfg/monitor.cfg.new", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::filesystem::rename(CliWorkFolder() / "cfg/monitor.cfg.new",
                          CliWorkFolder() / "cfg/monitor.cfg");
}

namespace {

std::vector<std::string> ServeArgs(int port, double period, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"serve", "--listen", "127.0.0.1:" + std::to_string(port),
                                  "--interval", std::to_string(period)};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

ServeProcess::ServeProcess(int port, double period, const std::vector<std::string>& args)
    : port(port), process(ServeArgs(port, period, args)) {}

ServeProcess::~ServeProcess() {
  if (!stopped) Stop();
}

bool ServeProcess::Ready() {
  for (int i = 0; i < 100; ++i) {
    if (Get(port, "/healthz").status == 200) return true;
    std::this_thread::sleep_for(milliseconds(100));
  }
  return false;
}

CliResult ServeProcess::Stop() {
  stopped = true;
  process.Signal(SIGTERM);
  CliResult r = process.Wait(seconds(10));
  // Checked here so that a bad exit also fails a test that leaves stopping to the destructor.
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

void PumpUntilDone(LabApp& app, const std::function<bool()>& done, milliseconds limit) {
  // May return at the limit with done() still false, so callers check the outcome themselves.
  const auto until = Clock::now() + limit;
  while (!done() && Clock::now() < until) app.Pump(milliseconds(50));
}

CliResult RunBesideWindow(LabApp& app, const std::vector<std::string>& args,
                          const std::string& input) {
  CliProcess p(args, input);
  const auto until = Clock::now() + seconds(90);
  // A round lasts about 500 ms: polls out, up to 400 ms for answers, the timer, 100 ms more. The
  // wait ends early once the child does. A child still running after 90 s is killed by the 1 s
  // Wait below.
  while (p.Running() && Clock::now() < until) {
    PollAllMonitored();
    PumpUntilDone(
        app, [&] { return !p.Running(); }, milliseconds(400));
    app.window().FireTimer(kLivenessTimer);
    app.Pump(milliseconds(100));
  }
  return p.Wait(seconds(1));
}

}  // namespace quorix::lab
