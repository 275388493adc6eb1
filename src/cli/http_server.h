// A small read-only HTTP server on libmicrohttpd. It runs its own thread, so a
// slow or oversized client never holds up the caller's loop; a request whose
// header does not fit the per-connection memory gets 431 and a close, an idle
// connection is closed after its time-out, and the connections are capped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct MHD_Daemon;

namespace quorix::cli {

struct HttpRequest {
  std::string method, path, accept;
};

struct HttpAnswer {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string allow;  // the Allow header of a 405
};

struct HttpLimits {
  unsigned connections = 64;
  unsigned perAddress = 32;
  size_t memoryPerConnection = size_t{32} * 1024;  // the request header must fit
  unsigned timeoutSeconds = 10;
};

class HttpServer {
 public:
  using Handler = std::function<HttpAnswer(const HttpRequest&)>;

  HttpServer() = default;
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on address:port (host order; port 0 picks a free one). Empty, or
  // the reason it cannot.
  std::string Start(uint32_t address, uint16_t port, Handler handler, HttpLimits limits = {});
  uint16_t Port() const { return port_; }
  void Stop();

 private:
  MHD_Daemon* daemon_ = nullptr;
  Handler handler_;
  uint16_t port_ = 0;
};

}  // namespace quorix::cli
