#include "cli/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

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

  Handler handler;
  std::mutex mutex;
  std::condition_variable wake;
  RequestDeadlines deadlines;
  bool stopping = false;
  std::thread cutter;
};

namespace {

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

void OnConnection(void* cls, MHD_Connection* connection, void** context,
                  MHD_ConnectionNotificationCode code) {
  auto& state = *static_cast<HttpServer::State*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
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
  const MHD_Result result =
      MHD_queue_response(connection, static_cast<unsigned>(answer.status), response);
  MHD_destroy_response(response);
  return result;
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
  return Answer(connection, server.handler(request));
}

}  // namespace

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() {
  Stop();
}

std::string HttpServer::Start(uint32_t address, uint16_t port, Handler handler, HttpLimits limits) {
  Stop();
  state_ = std::make_unique<State>(std::move(handler), std::chrono::seconds(limits.requestSeconds));
  State* state = state_.get();
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  where.sin_addr.s_addr = htonl(address);
  // The server's threads take none of the signals that end the process: they
  // interrupt the caller's wait instead.
  sigset_t block, before;
  sigemptyset(&block);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, signal);
  pthread_sigmask(SIG_BLOCK, &block, &before);
  errno = 0;
  daemon_ = MHD_start_daemon(
      MHD_USE_POLL_INTERNAL_THREAD, port, nullptr, nullptr, &OnRequest, state, MHD_OPTION_SOCK_ADDR,
      reinterpret_cast<sockaddr*>(&where), MHD_OPTION_CONNECTION_LIMIT, limits.connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.perAddress, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      limits.memoryPerConnection, MHD_OPTION_CONNECTION_TIMEOUT, limits.timeoutSeconds,
      MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, state, MHD_OPTION_URI_LOG_CALLBACK, &OnTarget,
      state, MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, state, MHD_OPTION_END);
  const int e = errno;
  if (daemon_ != nullptr) state->cutter = std::thread([state] { state->CutLateRequests(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (daemon_ == nullptr) {
    return e != 0 ? std::strerror(e) : std::string("the HTTP server did not start");
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info != nullptr ? info->port : port;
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
