// Passwords from a terminal that is interrupted, from a pipe, and from a file
// other users can read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/password_input.h"

namespace quorix::cli {
namespace {

// Reads what the child wrote to the terminal until text appears (at most 5 s).
bool ReadUntil(int master, const std::string& text) {
  std::string seen;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < until && seen.find(text) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    // The short wait lets the loop look at its deadline again even when the child writes nothing;
    // an interrupted poll is simply tried again.
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[256];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    // The prompt may arrive in pieces, so the search runs over everything read so far.
    seen.append(buf, static_cast<size_t>(n));
  }
  return seen.find(text) != std::string::npos;
}

TEST(CliPasswordPrompt, ASignalAtThePromptGivesTheEchoBackAndEndsTheProcess) {
  struct Case {
    const char* keys;  // typed on the terminal, or none
    int signal;        // sent by another process when no keys
    int status;
  } cases[] = {
      {"\x03", 0, 130},  // Ctrl+C
      {"\x1c", 0, 131},  // Ctrl+backslash
      {nullptr, SIGHUP, 129},
      {nullptr, SIGTERM, 143},
  };
  for (const Case& c : cases) {
    int master = -1;
    // The child gets the new terminal as its controlling terminal, which is what turns a typed
    // Ctrl+C into a signal for it.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ReadPasswords({}, {"Password: "});
      _exit(0);  // a password was read: the signal did nothing
    }
    // The test opens the child's side of the terminal itself, so that its settings can still be
    // read once the child has ended.
    const std::string slave = ptsname(master);
    ASSERT_TRUE(ReadUntil(master, "Password: "));
    // The prompt has echo off.
    int tty = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    termios during{};
    tcgetattr(tty, &during);
    EXPECT_EQ(during.c_lflag & ECHO, 0u);
    if (c.keys != nullptr) {
      ASSERT_EQ(write(master, c.keys, 1), 1);
    } else {
      kill(pid, c.signal);
    }
    int status = 0;
    // Waits at most 500 times 10 ms, about 5 s. If the child never ends, status stays 0, which
    // reads as exit code 0 and fails the comparison below instead of hanging the test.
    for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    termios after{};
    tcgetattr(tty, &after);
    close(tty);
    close(master);
    // The process has to exit by itself with 128 plus the signal's number, such as 128 + 2 = 130
    // for SIGINT; dying from the signal fails here.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    EXPECT_NE(after.c_lflag & ECHO, 0u) << "echo left off after signal " << c.status - 128;
  }
}

TEST(CliPasswordFile, APipeIsRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string text = "from a command\nnew\n";
  ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Without this close the reader would never see the end of the pipe, because the test itself
  // would still hold a writing end.
  close(fds[1]);
  // As bash's <(command) names it.
  PasswordRead r = ReadPasswords({PasswordSource::Kind::File, "/dev/fd/" + std::to_string(fds[0])},
                                 {"a", "b", "c"});
  close(fds[0]);
  EXPECT_EQ(r.error, "");
  // Three prompts meet two lines: the last line answers the prompts that are left over.
  EXPECT_EQ(r.values, (std::vector<std::string>{"from a command", "new", "new"}));
}

TEST(CliPasswordFile, OthersAccessIsWarnedAbout) {
  const auto path = std::filesystem::temp_directory_path() / "quorix-cli-pw-mode-test";
  std::ofstream(path) << "secret\n";
  struct Case {
    mode_t mode;
    bool warned;
  } cases[] = {{0600, false}, {0400, false}, {0640, true}, {0604, true}, {0620, true}};
  for (const Case& c : cases) {
    // chmod sets the mode exactly, whereas a mode given at creation would be cut by the umask.
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    std::ostringstream err;
    auto* old = std::cerr.rdbuf(err.rdbuf());
    PasswordRead r = ReadPasswords({PasswordSource::Kind::File, path.string()}, {"a"});
    // The old buffer goes back before any check, since err is destroyed at the end of each pass
    // and std::cerr must not keep pointing into it.
    std::cerr.rdbuf(old);
    EXPECT_EQ(r.values, std::vector<std::string>{"secret"}) << c.mode;
    if (c.warned) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", c.mode);
      EXPECT_NE(err.str().find(std::string("can be read or changed by other users (mode ") + mode),
                std::string::npos)
          << err.str();
      EXPECT_NE(err.str().find("chmod 600"), std::string::npos);
      // The warning may name the file and its mode but must not repeat the password.
      EXPECT_EQ(err.str().find("secret"), std::string::npos);
    } else {
      EXPECT_EQ(err.str(), "") << c.mode;
    }
  }
  std::filesystem::remove(path);
  // A folder can exist and be opened, yet holds no password to read, so it has to give an error.
  PasswordRead folder = ReadPasswords({PasswordSource::Kind::File, "/tmp"}, {"a"});
  EXPECT_NE(folder.error, "");
}

}  // namespace
}  // namespace quorix::cli
