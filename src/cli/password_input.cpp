#include "cli/password_input.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"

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

// Reads one line from fd (without its line break); false at end of input before a
// line break when nothing was read.
bool ReadLine(int fd, std::string& line) {
  line.clear();
  char c;
  while (line.size() < kMaxPasswordInput) {
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) return false;  // Ctrl+C at the prompt
    if (n <= 0) return !line.empty();
    if (c == '\n') return true;
    line += c;
  }
  return true;
}

PasswordRead FromTerminal(const std::vector<std::string>& prompts) {
  PasswordRead out;
  int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) {
    out.error = "No terminal to ask for the password: use --password-file or --password-stdin";
    return out;
  }
  termios saved{};
  bool haveSaved = tcgetattr(tty, &saved) == 0;
  if (haveSaved) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  for (const std::string& prompt : prompts) {
    std::string line;
    if (!WriteAll(tty, prompt) || !ReadLine(tty, line)) {
      out.error = "No password was entered";
      break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.values.push_back(line);
  }
  if (haveSaved) tcsetattr(tty, TCSAFLUSH, &saved);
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

PasswordRead ReadPasswords(const PasswordSource& source, const std::vector<std::string>& prompts) {
  switch (source.kind) {
    case PasswordSource::Kind::Prompt:
      return FromTerminal(prompts);
    case PasswordSource::Kind::File: {
      FileBytes file = ReadFileBounded(source.path, kMaxPasswordInput);
      if (file.status != ReadStatus::Ok) {
        PasswordRead out;
        out.error = "Cannot read the password file: " + source.path;
        return out;
      }
      return FromText(std::string(file.bytes.begin(), file.bytes.end()), prompts.size());
    }
    case PasswordSource::Kind::Stdin: {
      std::string text;
      std::string line;
      for (size_t i = 0; i < prompts.size(); ++i) {
        if (!ReadLine(STDIN_FILENO, line)) break;
        text += line + "\n";
      }
      return FromText(text, prompts.size());
    }
  }
  return {};
}

}  // namespace quorix::cli
