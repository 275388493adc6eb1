// A small read-only HTTP server on libmicrohttpd. It runs its own thread, so a
// slow or oversized client never holds up the caller's loop; a request whose
// header does not fit the per-connection memory gets 431 and a close, a
// connection that has not sent a whole request within its deadline (however
// slowly it trickles bytes) or stays idle past its time-out is closed, and the
// connections are capped in all and for each address, so that a few clients
// cannot take every place. With a certificate and key it speaks TLS only
// (GnuTLS, through libmicrohttpd), and they can be renewed while it runs.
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
  std::string query;          // after the target's '?', as sent
  std::string authorization;  // the Authorization header; empty: none
  std::string client;         // the client's address, as text
};

struct HttpAnswer {
  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::string allow;            // the Allow header of a 405
  std::string wwwAuthenticate;  // the WWW-Authenticate header of a 401
  std::string retryAfter;       // the Retry-After header of a 429
};

// TLS for the server: PEM texts. No certificate: plain HTTP.
struct HttpTls {
  std::string cert, key;
  std::string priorities = "NORMAL";  // GnuTLS's, for the versions allowed
  // Client certificates this CA signed are asked for; one that fails the
  // check fails the handshake, and so does none when one is required.
  std::string trust;
  bool requireClientCert = false;
  bool operator==(const HttpTls&) const = default;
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
  std::string Start(uint32_t address, uint16_t port, Handler handler, HttpLimits limits = {},
                    HttpTls tls = {});
  uint16_t Port() const { return port_; }
  bool Tls() const { return !tls_.cert.empty(); }
  // Serves on with other TLS (or none) from the next connection on: a new
  // server takes the same listening socket, then the old one stops, closing its
  // connections. Empty, or why the new one cannot start (the old serves on).
  std::string Renew(HttpTls tls);
  void Stop();

  struct State;  // what the server's callbacks share
  struct Side;   // what one of libmicrohttpd's servers tells its callbacks

 private:
  MHD_Daemon* Launch(int listenFd, Side& side, std::string& error);

  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<Side> side_;
  std::unique_ptr<State> state_;
  uint32_t address_ = 0;
  uint16_t port_ = 0;
  HttpLimits limits_;
  HttpTls tls_;
};

}  // namespace quorix::cli
