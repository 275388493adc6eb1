/*
 * Holds the web configuration and the user check, and keeps the two in step. Open loads the file
 * and hands its users to the check, Refusal asks that check about each request, and CheckAgain
 * carries later changes to the server and the users.
 */
#include "cli/serve_web.h"

#include "protocol/printable_text.h"

namespace quorix::cli {

std::string ServeWeb::Open(const std::string& path) {
  watch_.emplace(path);
  if (std::string e = watch_->Load(); !e.empty()) return e;
  auth_.SetUsers(watch_->Current().users);
  return "";
}

std::optional<HttpAnswer> ServeWeb::Refusal(const HttpRequest& request) {
  switch (auth_.Check(request.authorization, request.client, BasicAuth::Clock::now())) {
    case BasicAuth::Verdict::Pass:
      return std::nullopt;
    case BasicAuth::Verdict::Busy:
      return TooManyChecks();
    // Refuse leaves the switch and gets the 401 below.
    case BasicAuth::Verdict::Refuse:
      break;
  }
  return Unauthorized();
}

void ServeWeb::CheckAgain(HttpServer& http, const std::function<void(const std::string&)>& log) {
  if (!watch_) return;
  const WebConfigWatch::Outcome outcome = watch_->Check([&](const WebSettings& settings) {
    // A certificate cannot change under a running server: a new one takes the
    // listening socket over. Users change in place.
    if (!(settings.tls == watch_->Current().tls)) {
      // The server comes first: when Renew fails, its text is returned before SetUsers runs, so
      // the old users stay with the old certificate.
      if (std::string e = http.Renew(settings.tls); !e.empty()) return e;
    }
    auth_.SetUsers(settings.users);
    return std::string();
  });
  // The path and the problem text pass through SafeText before they reach the log.
  const std::string file = SafeText(watch_->Path());
  if (!outcome.problem.empty())
    log("cannot use the web configuration " + file + ": " + SafeText(outcome.problem) +
        "; keeping its last good settings");
  if (outcome.changed) {
    const WebSettings& now = watch_->Current();
    log("web configuration " + file + " read again: " + (now.tls.cert.empty() ? "HTTP" : "TLS") +
        ", " +
        (now.users.empty()
             ? "no password"
             : std::to_string(now.users.size()) + (now.users.size() == 1 ? " user" : " users")));
  }
}

}  // namespace quorix::cli
