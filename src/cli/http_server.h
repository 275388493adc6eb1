// A small read-only HTTP server on libmicrohttpd. It runs its own thread, so a
// slow or oversized client never holds up the caller's loop; a request whose
// header does not fit the per-connection memory gets 431 and a close, a
// connection that has not sent a whole request within its deadline (however
// slowly it trickles bytes) or stays idle past its time-out is closed, and the
// connections are capped in all and for each address, so that a few clients
// cannot take every place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct MHD_Daemon;

namespace quorix::cli {

struct HttpRequest {
  std::string method;
  std::string path;  // decoded; may hold any byte, a NUL included
  std::string accept;
  std::string query;  // after the target's '?', as sent
};

struct HttpAnswer {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string allow;  // the Allow header of a 405
};

struct HttpLimits {
  // In all and from one address: filling every place takes 16 addresses.
  unsigned connections = 128;
  unsigned perAddress = 8;
  size_t memoryPerConnection = size_t{32} * 1024;  // the request header must fit
  unsigned timeoutSeconds = 10;                    // without any traffic
  // For a whole request, from the connection's opening or its previous answer.
  unsigned requestSeconds = 5;
};

class HttpServer {
 public:
  using Handler = std::function<HttpAnswer(const HttpRequest&)>;

  HttpServer();
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on address:port (host order; port 0 picks a free one). Empty, or
  // the reason it cannot.
  std::string Start(uint32_t address, uint16_t port, Handler handler, HttpLimits limits = {});
  uint16_t Port() const { return port_; }
  void Stop();

  struct State;  // what the server's callbacks share

 private:
  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<State> state_;
  uint16_t port_ = 0;
};

}  // namespace quorix::cli
