// Passwords for the switches' requests. Never from the command line, where every
// user of the machine can read them: a prompt without echo on the terminal, a file
// (--password-file) or the first lines of standard input (--password-stdin).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorix::cli {

struct PasswordSource {
  enum class Kind { Prompt, File, Stdin } kind = Kind::Prompt;
  std::string path;  // for File
};

struct PasswordRead {
  std::vector<std::string> values;  // one per prompt, line breaks removed
  std::string error;                // empty on success
};

// One password per prompt: read from the terminal with echo off (the prompts go to
// the terminal), or line by line from the file or standard input. A file or input
// with fewer lines than prompts repeats its last line (a new password and its
// confirmation).
// While it waits for a line, whileWaiting runs again and again (each call may wait
// briefly itself): an owner of the switch ports goes on serving its clients.
PasswordRead ReadPasswords(const PasswordSource& source, const std::vector<std::string>& prompts,
                           const std::function<void()>& whileWaiting = {});

// The lines of text, at most `count`, each without its line break.
std::vector<std::string> PasswordLines(const std::string& text, size_t count);

}  // namespace quorix::cli
