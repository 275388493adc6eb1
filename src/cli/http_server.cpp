#include "cli/http_server.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "cli/request_deadlines.h"
#include "cli/request_path.h"

namespace quorix::cli {

// libmicrohttpd's own time-out counts from the last byte received, so a client
// that sends a byte every few seconds keeps its connection for ever, and the
// library has no way to close a connection from outside its access handler,
// which a request reaches only once its header is whole. So each connection
// gets a deadline for its request here, and a thread of ours shuts down the
// socket of one past it: the server's thread then reads the end of the stream
// and closes the connection itself. The server tells of a closed connection
// before it closes the socket, and the deadline is dropped then, under the
// same lock, so the socket shut down is always still that connection's.
struct HttpServer::State {
  State(Handler handler, std::chrono::seconds requestLimit)
      : handler(std::move(handler)), deadlines(requestLimit) {}

  void Await(int fd) {
    std::lock_guard lock(mutex);
    const bool idle = !deadlines.Next();
    deadlines.Await(fd, RequestDeadlines::Clock::now());
    if (idle) wake.notify_one();  // every later deadline comes after this one
  }
  void Drop(int fd) {
    std::lock_guard lock(mutex);
    deadlines.Drop(fd);
  }
  void CutLateRequests() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      for (int fd : deadlines.TakeDue(RequestDeadlines::Clock::now())) shutdown(fd, SHUT_RDWR);
      if (auto next = deadlines.Next()) {
        wake.wait_until(lock, *next);
      } else {
        wake.wait(lock);
      }
    }
  }

  // What the server says while one starts: why it did not (a key that does not
  // fit its certificate...). Later messages, a failed handshake each, are dropped.
  void Say(const char* format, va_list args) {
    std::lock_guard lock(mutex);
    if (!starting) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string line = text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '.')) line.pop_back();
    if (!line.empty()) said = said.empty() ? line : said + "; " + line;
  }

  Handler handler;
  std::mutex mutex;
  bool starting = false;
  std::string said;
  std::condition_variable wake;
  RequestDeadlines deadlines;
  bool stopping = false;
  std::thread cutter;
};

struct HttpServer::Side {
  State* state;
  bool askCert, requireCert;
};

namespace {

// The server's threads take none of the signals that end the process: they
// interrupt the caller's wait instead. Threads started while one lives inherit it.
class SignalsBlocked {
 public:
  SignalsBlocked() {
    sigset_t block;
    sigemptyset(&block);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, signal);
    pthread_sigmask(SIG_BLOCK, &block, &before_);
  }
  ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// A connection's own data (its socket context): its socket and the target of
// its current request as the client sent it.
struct Connection {
  int fd;
  std::string target;
};

Connection* Of(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
}

// Before the handshake: the client's certificate is checked in it, against the
// CA the server was given, as the exporters' TLS does.
void AskCertificate(MHD_Connection* connection, bool require) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
  if (info == nullptr || info->tls_session == nullptr) return;
  auto* session = static_cast<gnutls_session_t>(info->tls_session);
  gnutls_certificate_server_set_request(session,
                                        require ? GNUTLS_CERT_REQUIRE : GNUTLS_CERT_REQUEST);
  // A certificate given is checked; none is the request's business (REQUIRE).
  // It must be one for a TLS client: a server's certificate the same CA signed
  // is refused (one that names no purpose at all may serve any).
  gnutls_session_set_verify_function(session, [](gnutls_session_t s) {
    unsigned count = 0;
    if (gnutls_certificate_get_peers(s, &count) == nullptr || count == 0) return 0;
    static char purpose[] = GNUTLS_KP_TLS_WWW_CLIENT;
    gnutls_typed_vdata_st data{GNUTLS_DT_KEY_PURPOSE_OID, reinterpret_cast<unsigned char*>(purpose),
                               0};
    unsigned status = 0;
    const int e = gnutls_certificate_verify_peers(s, &data, 1, &status);
    return e == 0 && status == 0 ? 0 : GNUTLS_E_CERTIFICATE_ERROR;
  });
}

void OnConnection(void* cls, MHD_Connection* connection, void** context,
                  MHD_ConnectionNotificationCode code) {
  const auto& side = *static_cast<HttpServer::Side*>(cls);
  auto& state = *side.state;
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    if (side.askCert) AskCertificate(connection, side.requireCert);
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info == nullptr) return;
    auto* own = new Connection{info->connect_fd, {}};
    *context = own;
    state.Await(own->fd);
    return;
  }
  auto* own = static_cast<Connection*>(*context);
  if (own == nullptr) return;
  state.Drop(own->fd);
  delete own;
  *context = nullptr;
}

// Called once a request line is in, with its target before the server decodes it.
void* OnTarget(void*, const char* target, MHD_Connection* connection) {
  if (Connection* own = Of(connection)) own->target = target;
  return nullptr;
}

// An answer has gone (or the connection ends): the next request on a kept
// connection has its own deadline.
void OnCompleted(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
  if (Connection* own = Of(connection)) static_cast<HttpServer::State*>(cls)->Await(own->fd);
}

// A HEAD request gets the headers of the GET, its length included; the server
// leaves the body out.
MHD_Result Answer(MHD_Connection* connection, HttpAnswer answer) {
  // The body goes to the server without a copy; it frees it once sent.
  auto* body = new std::string(std::move(answer.body));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      body->size(), body->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, body);
  if (response == nullptr) {
    delete body;
    return MHD_NO;
  }
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  if (!answer.allow.empty())
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, answer.allow.c_str());
  if (!answer.wwwAuthenticate.empty())
    MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE,
                            answer.wwwAuthenticate.c_str());
  if (!answer.retryAfter.empty())
    MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, answer.retryAfter.c_str());
  const MHD_Result result =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return result;
}

// The peer's address as text: the key of its share of password checks.
std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "";
  char text[INET6_ADDRSTRLEN] = "";
  const sockaddr* where = info->client_addr;
  if (where->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(where)->sin_addr, text, sizeof text);
  } else if (where->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(where)->sin6_addr, text,
              sizeof text);
  }
  return text;
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*, const char* method,
                     const char*, const char*, size_t* uploadSize, void** state) {
  // The first call brings the header only; a body is read and dropped.
  if (*state == nullptr) {
    *state = connection;
    return MHD_YES;
  }
  if (*uploadSize != 0) {
    *uploadSize = 0;
    return MHD_YES;
  }
  auto& server = *static_cast<HttpServer::State*>(cls);
  const Connection* own = Of(connection);
  if (own != nullptr) server.Drop(own->fd);
  HttpRequest request;
  request.method = method;
  // The decoded URL the server passes ends at an encoded NUL: the path is
  // decoded here from the target as sent. Without it, no route matches.
  if (own != nullptr) {
    request.path = RequestPath(own->target);
    request.query = RequestQuery(own->target);
  }
  const char* accept =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT);
  if (accept != nullptr) request.accept = accept;
  const char* authorization =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
  if (authorization != nullptr) request.authorization = authorization;
  request.client = ClientAddress(connection);
  return Answer(connection, server.handler(request));
}

}  // namespace

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() {
  Stop();
}

std::string HttpServer::Start(uint32_t address, uint16_t port, Handler handler, HttpLimits limits,
                              HttpTls tls) {
  Stop();
  state_ = std::make_unique<State>(std::move(handler), std::chrono::seconds(limits.requestSeconds));
  address_ = address;
  port_ = port;
  limits_ = limits;
  tls_ = std::move(tls);
  std::string error;
  side_ = std::make_unique<Side>();
  daemon_ = Launch(-1, *side_, error);
  if (daemon_ == nullptr) return error;
  State* state = state_.get();
  {
    SignalsBlocked blocked;
    state->cutter = std::thread([state] { state->CutLateRequests(); });
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info != nullptr ? info->port : port;
  return "";
}

MHD_Daemon* HttpServer::Launch(int listenFd, Side& side, std::string& error) {
  State* state = state_.get();
  side = {state, !tls_.cert.empty() && !tls_.trust.empty(), tls_.requireClientCert};
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port_);
  where.sin_addr.s_addr = htonl(address_);
  std::vector<MHD_OptionItem> extra;
  if (listenFd >= 0) extra.push_back({MHD_OPTION_LISTEN_SOCKET, listenFd, nullptr});
  unsigned flags = MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG;
  if (!tls_.cert.empty()) {
    flags |= MHD_USE_TLS;
    extra.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, tls_.cert.data()});
    extra.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, tls_.key.data()});
    extra.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, tls_.priorities.data()});
    if (side.askCert) extra.push_back({MHD_OPTION_HTTPS_MEM_TRUST, 0, tls_.trust.data()});
  }
  extra.push_back({MHD_OPTION_END, 0, nullptr});
  std::optional<SignalsBlocked> blocked(std::in_place);
  {
    std::lock_guard lock(state->mutex);
    state->starting = true;
    state->said.clear();
  }
  auto say = [](void* cls, const char* format, va_list args) {
    static_cast<State*>(cls)->Say(format, args);
  };
  errno = 0;
  MHD_Daemon* daemon = MHD_start_daemon(
      flags, port_, nullptr, nullptr, &OnRequest, state, MHD_OPTION_EXTERNAL_LOGGER,
      static_cast<MHD_LogCallback>(say), state, MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&where), MHD_OPTION_CONNECTION_LIMIT, limits_.connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.perAddress, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      limits_.memoryPerConnection, MHD_OPTION_CONNECTION_TIMEOUT, limits_.timeoutSeconds,
      MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, &side, MHD_OPTION_URI_LOG_CALLBACK, &OnTarget,
      state, MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, state, MHD_OPTION_ARRAY, extra.data(),
      MHD_OPTION_END);
  const int e = errno;
  blocked.reset();
  std::lock_guard lock(state->mutex);
  state->starting = false;
  if (daemon == nullptr) {
    // The system's word for a socket's failure; the server's for TLS's.
    if (e != 0 && (tls_.cert.empty() || state->said.empty())) {
      error = std::strerror(e);
    } else {
      error = state->said.empty() ? "the HTTP server did not start" : state->said;
    }
  }
  return daemon;
}

std::string HttpServer::Renew(HttpTls tls) {
  if (daemon_ == nullptr) return "the HTTP server is not running";
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_LISTEN_FD);
  if (info == nullptr) return "the HTTP server has no listening socket";
  // A copy of the socket for the new server: the old one's goes with it.
  const int listenFd = fcntl(info->listen_fd, F_DUPFD_CLOEXEC, 0);
  if (listenFd < 0) return std::strerror(errno);
  HttpTls before = std::exchange(tls_, std::move(tls));
  std::string error;
  auto side = std::make_unique<Side>();
  MHD_Daemon* fresh = Launch(listenFd, *side, error);
  if (fresh == nullptr) {
    close(listenFd);
    tls_ = std::move(before);
    return error;
  }
  const MHD_socket old = MHD_quiesce_daemon(daemon_);
  MHD_stop_daemon(daemon_);
  if (old != MHD_INVALID_SOCKET) close(old);
  daemon_ = fresh;
  side_ = std::move(side);
  return "";
}

void HttpServer::Stop() {
  if (state_ != nullptr && state_->cutter.joinable()) {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->cutter.join();
  }
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

}  // namespace quorix::cli
