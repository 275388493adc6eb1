#include "cli/password_input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>

#include "protocol/printable_text.h"

namespace quorix::cli {

namespace {

// More than any password of the switches (12 characters) and a few lines.
constexpr size_t kMaxPasswordInput = 4096;

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A prompt gives up after this long without a line.
constexpr auto kMaxPromptWait = std::chrono::minutes(30);

// Waits until fd has something to read, running whileWaiting meanwhile; false when
// the prompt's time ran out.
bool AwaitInput(int fd, const std::function<void()>& whileWaiting) {
  if (!whileWaiting) return true;
  const auto giveUp = std::chrono::steady_clock::now() + kMaxPromptWait;
  while (std::chrono::steady_clock::now() < giveUp) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) != 0) return true;  // input, its end, or an error for read to tell
    whileWaiting();
  }
  return false;
}

// Reads one line from fd (without its line break); false at end of input before a
// line break when nothing was read.
bool ReadLine(int fd, std::string& line, const std::function<void()>& whileWaiting = {}) {
  line.clear();
  char c;
  while (line.size() < kMaxPasswordInput) {
    if (!AwaitInput(fd, whileWaiting)) return false;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) return false;  // Ctrl+C at the prompt
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line += c;
  }
  return true;
}

// The terminal's settings while a prompt has echo off, for the signal handler.
volatile sig_atomic_t g_promptTty = -1;
termios g_promptSaved{};

// Ctrl+C, Ctrl+\, a hang-up or a kill at the prompt: the terminal gets its echo
// back before the process ends, as 128 + the signal (130 for Ctrl+C).
void RestoreTerminalAndExit(int signal) {
  const int tty = g_promptTty;
  if (tty >= 0) {
    tcsetattr(tty, TCSANOW, &g_promptSaved);
    const char newline = '\n';
    [[maybe_unused]] ssize_t n = write(tty, &newline, 1);
  }
  _exit(128 + signal);
}

constexpr int kPromptSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

PasswordRead FromTerminal(const std::vector<std::string>& prompts,
                          const std::function<void()>& whileWaiting) {
  PasswordRead out;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    out.error = "No terminal to ask for the password: use --password-file or --password-stdin";
    return out;
  }
  termios saved{};
  bool haveSaved = tcgetattr(tty, &saved) == 0;
  struct sigaction previous[std::size(kPromptSignals)];
  if (haveSaved) {
    g_promptSaved = saved;
    g_promptTty = tty;
    struct sigaction sa {};
    sa.sa_handler = RestoreTerminalAndExit;
    sigemptyset(&sa.sa_mask);
    for (int signal : kPromptSignals) sigaddset(&sa.sa_mask, signal);
    for (size_t i = 0; i < std::size(kPromptSignals); ++i)
      sigaction(kPromptSignals[i], &sa, &previous[i]);
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  for (const std::string& prompt : prompts) {
    std::string line;
    if (!WriteAll(tty, prompt) || !ReadLine(tty, line, whileWaiting)) {
      out.error = "No password was entered";
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.values.push_back(line);
  }
  if (haveSaved) {
    tcsetattr(tty, TCSAFLUSH, &saved);
    g_promptTty = -1;
    for (size_t i = 0; i < std::size(kPromptSignals); ++i)
      sigaction(kPromptSignals[i], &previous[i], nullptr);
  }
  close(tty);
  if (!out.error.empty()) out.values.clear();
  return out;
}

PasswordRead FromText(const std::string& text, size_t count) {
  PasswordRead out;
  out.values = PasswordLines(text, count);
  if (out.values.empty()) {
    out.error = "No password was given";
    return out;
  }
  while (out.values.size() < count) out.values.push_back(out.values.back());
  return out;
}

// A file of passwords: a regular file (warned about when others may read or
// change it, as ssh warns about keys) or a pipe such as bash's <(command).
PasswordRead FromFile(const std::string& path, size_t count) {
  PasswordRead out;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (fd >= 0) close(fd);
    out.error = "Cannot read the password file: " + path;
    return out;
  }
  if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    std::cerr << "quorix-cli: warning: the password file " << SafeText(path)
              << " can be read or changed by other users (mode " << mode
              << "); make it private: chmod 600 " << SafeText(path) << '\n';
  }
  std::string text;
  char buffer[512];
  while (text.size() <= kMaxPasswordInput) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  if (text.size() > kMaxPasswordInput) {
    out.error = "The password file is too long: " + path;
    return out;
  }
  return FromText(text, count);
}

}  // namespace

std::vector<std::string> PasswordLines(const std::string& text, size_t count) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (lines.size() < count && start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

PasswordRead ReadPasswords(const PasswordSource& source, const std::vector<std::string>& prompts,
                           const std::function<void()>& whileWaiting) {
  switch (source.kind) {
    case PasswordSource::Kind::Prompt:
      return FromTerminal(prompts, whileWaiting);
    case PasswordSource::Kind::File:
      return FromFile(source.path, prompts.size());
    case PasswordSource::Kind::Stdin: {
      std::string text;
      std::string line;
      for (size_t i = 0; i < prompts.size(); ++i) {
        if (!ReadLine(STDIN_FILENO, line, whileWaiting)) break;
        text += line + "\n";
      }
      return FromText(text, prompts.size());
    }
  }
  return {};
}

}  // namespace quorix::cli
