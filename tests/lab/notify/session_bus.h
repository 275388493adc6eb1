// A session bus of the test's own: a dbus-daemon on a socket in a folder of
// the test, with only the service files the test puts in its service folder,
// and the address in DBUS_SESSION_BUS_ADDRESS for this process and the
// services the bus starts. Stop() and Continue() freeze and thaw the daemon,
// as a session bus that hangs.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace quorix::lab {

class SessionBus {
 public:
  explicit SessionBus(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(services());
    const std::filesystem::path config = folder_ / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>\n"
                             "<listen>unix:path="
                          << (folder_ / "bus").string() << "</listen>\n<auth>EXTERNAL</auth>\n"
                          << "<servicedir>" << services().string() << "</servicedir>\n"
                          << "<policy context=\"default\"><allow send_destination=\"*\"/>"
                             "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder_ / "bus").string()).c_str(), 1);
    std::vector<std::string> args = {"dbus-daemon", "--nofork", "--config-file=" + config.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    for (int i = 0; i < 100 && pid_ > 0 && !std::filesystem::exists(folder_ / "bus"); ++i)
      usleep(50'000);
  }
  ~SessionBus() {
    if (pid_ <= 0) return;
    Continue();
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  bool running() const { return pid_ > 0 && std::filesystem::exists(folder_ / "bus"); }
  // Where a service file makes the bus start its program on the first call.
  std::filesystem::path services() const { return folder_ / "services"; }
  void AddService(const std::string& name, const std::vector<std::string>& exec) {
    std::ofstream out(services() / (name + ".service"));
    out << "[D-BUS Service]\nName=" << name << "\nExec=";
    for (size_t i = 0; i < exec.size(); ++i) out << (i ? " " : "") << exec[i];
    out << "\n";
  }
  void Stop() { kill(pid_, SIGSTOP); }
  void Continue() { kill(pid_, SIGCONT); }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
};

}  // namespace quorix::lab
