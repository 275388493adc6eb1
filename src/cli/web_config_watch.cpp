/*
 * Reads the configuration and the PEM files it names, and tells by their bytes whether anything
 * changed. Read does the work for both callers without touching a member itself: Load has it fill
 * the members directly and so sets the baseline, while Check reads into locals and replaces the
 * settings in force only once the new ones are accepted.
 */
#include "cli/web_config_watch.h"

#include <filesystem>
#include <tuple>

#include "cli/web_config.h"
#include "platform/file_io.h"
#include "protocol/printable_text.h"

namespace quorix::cli {

namespace {

constexpr size_t kMaxConfig = 64 * 1024;
constexpr size_t kMaxPem = 1024 * 1024;

// The bytes of a file, or why not (the file named for the reader).
std::string ReadWhole(const std::string& path, size_t limit, const std::string& what,
                      std::string& out) {
  FileBytes file = ReadFileBounded(path, limit);
  switch (file.status) {
    case ReadStatus::Ok:
      out.assign(file.bytes.begin(), file.bytes.end());
      return "";
    case ReadStatus::Missing:
      return what + " " + SafeText(path) + " does not exist";
    case ReadStatus::TooLarge:
      return what + " " + SafeText(path) + " is longer than " + std::to_string(limit) + " bytes";
    case ReadStatus::Unreadable:
      break;
  }
  return what + " " + SafeText(path) + " cannot be read: " + file.reason;
}

}  // namespace

// seen is filled as far as the reading got, even on an error, so that the same failure compares
// equal next time. settings may then be incomplete and must not be used.
std::string WebConfigWatch::Read(Bytes& seen, WebSettings& settings) const {
  seen.files.assign(1, "");
  if (std::string e = ReadWhole(path_, kMaxConfig, "the file", seen.files[0]); !e.empty()) return e;
  const std::filesystem::path folder = std::filesystem::absolute(path_).parent_path();
  WebConfigParse parse = ParseWebConfig(seen.files[0], folder);
  if (!parse.config) return parse.error;
  const WebConfig& config = *parse.config;
  settings = {};
  settings.users = config.users;
  if (!config.Tls()) return "";
  settings.tls.priorities = TlsPriorities(config);
  settings.tls.requireClientCert = config.clientCerts == ClientCerts::Require;
  std::vector<std::tuple<const std::filesystem::path*, const char*, std::string*>> files = {
      {&config.certFile, "cert_file", &settings.tls.cert},
      {&config.keyFile, "key_file", &settings.tls.key}};
  if (config.clientCerts != ClientCerts::None)
    files.emplace_back(&config.clientCaFile, "client_ca_file", &settings.tls.trust);
  for (auto [file, what, into] : files) {
    // Added before the reading, so a file that fails still leaves an empty entry and differs from
    // one that was read with content.
    seen.files.emplace_back();
    if (std::string e = ReadWhole(file->string(), kMaxPem, what, seen.files.back()); !e.empty())
      return e;
    *into = seen.files.back();
  }
  return "";
}

std::string WebConfigWatch::Load() {
  return Read(seen_, current_);
}

WebConfigWatch::Outcome WebConfigWatch::Check(const Take& take) {
  Bytes seen;
  WebSettings settings;
  std::string problem = Read(seen, settings);
  // Unchanged bytes are the same verdict: nothing is parsed or said again.
  if (seen == seen_) return {};
  // Remembered before the verdict, so bytes that were refused, by Read or by take, are not tried
  // again until a file changes.
  seen_ = std::move(seen);
  // An edit that changes only a comment gives equal settings: take is not called and changed stays
  // false.
  if (problem.empty() && !(settings == current_)) problem = take(settings);
  Outcome outcome;
  if (!problem.empty()) {
    // Different bytes may fail for the same reason, which is not reported twice in a row.
    if (problem != problem_) outcome.problem = problem;
    problem_ = std::move(problem);
    return outcome;
  }
  // Forgotten after a good reading, so the same fault is reported if it comes back.
  problem_.clear();
  // Must be worked out before the move below, which makes the two the same.
  outcome.changed = !(settings == current_);
  current_ = std::move(settings);
  return outcome;
}

}  // namespace quorix::cli
