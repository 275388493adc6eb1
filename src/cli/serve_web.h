// serve's HTTP side as its web configuration file sets it: TLS and the users
// allowed, read at the start and put in force again when the files change.
// Without a file: plain HTTP, open to all.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "cli/basic_auth.h"
#include "cli/http_server.h"
#include "cli/web_config_watch.h"

namespace quorix::cli {

class ServeWeb {
 public:
  // Empty, or why the file cannot be used.
  std::string Open(const std::string& path);
  HttpTls Tls() const { return watch_ ? watch_->Current().tls : HttpTls{}; }
  // The answer to a request that may not be answered (401, or 429 while too
  // many passwords are being checked), or nothing; the HTTP thread asks.
  std::optional<HttpAnswer> Refusal(const HttpRequest& request);
  // Reads the files again and puts a good change in force on http; says what
  // happened through log, a problem once.
  void CheckAgain(HttpServer& http, const std::function<void(const std::string&)>& log);

 private:
  std::optional<WebConfigWatch> watch_;
  BasicAuth auth_;
};

}  // namespace quorix::cli
