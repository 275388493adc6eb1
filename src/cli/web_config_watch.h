// serve's web configuration file and the certificate and key it names, read at
// the start and again whenever one of them changes: a good new reading takes
// effect (a certificate from the next connection on), a bad one leaves the last
// good settings in force and is said once.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/http_server.h"

namespace quorix::cli {

struct WebSettings {
  HttpTls tls;
  std::map<std::string, std::string> users;  // user name: bcrypt hash
  bool operator==(const WebSettings&) const = default;
};

class WebConfigWatch {
 public:
  explicit WebConfigWatch(std::string path) : path_(std::move(path)) {}

  // The first reading: empty, or why the file cannot be used.
  std::string Load();
  const WebSettings& Current() const { return current_; }
  const std::string& Path() const { return path_; }

  // Puts new settings in force: empty, or why they cannot be (the old stay).
  using Take = std::function<std::string(const WebSettings&)>;
  struct Outcome {
    bool changed = false;  // Current() is a new reading, taken
    std::string problem;   // a new reason not to take the files, to log
  };
  // Reads the files again (meant for once a second); cheap while they are the same.
  Outcome Check(const Take& take);

 private:
  struct Bytes {
    std::vector<std::string> files;  // the configuration, then each file it names
    bool operator==(const Bytes&) const = default;
  };
  std::string Read(Bytes& seen, WebSettings& settings) const;

  std::string path_;
  WebSettings current_;
  Bytes seen_;
  std::string problem_;  // as last logged
};

}  // namespace quorix::cli
