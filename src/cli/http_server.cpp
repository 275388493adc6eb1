#include "cli/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <signal.h>

#include <cerrno>
#include <cstring>

namespace quorix::cli {

namespace {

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

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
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
  const auto& handler = *static_cast<HttpServer::Handler*>(cls);
  HttpRequest request;
  request.method = method;
  request.path = url;
  const char* accept =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT);
  if (accept != nullptr) request.accept = accept;
  return Answer(connection, handler(request));
}

}  // namespace

HttpServer::~HttpServer() {
  Stop();
}

std::string HttpServer::Start(uint32_t address, uint16_t port, Handler handler, HttpLimits limits) {
  Stop();
  handler_ = std::move(handler);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  where.sin_addr.s_addr = htonl(address);
  // The server's thread takes none of the signals that end the process: they
  // interrupt the caller's wait instead.
  sigset_t block, before;
  sigemptyset(&block);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&block, signal);
  pthread_sigmask(SIG_BLOCK, &block, &before);
  errno = 0;
  daemon_ = MHD_start_daemon(MHD_USE_POLL_INTERNAL_THREAD, port, nullptr, nullptr, &OnRequest,
                             &handler_, MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&where),
                             MHD_OPTION_CONNECTION_LIMIT, limits.connections,
                             MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.perAddress,
                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.memoryPerConnection,
                             MHD_OPTION_CONNECTION_TIMEOUT, limits.timeoutSeconds, MHD_OPTION_END);
  const int e = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (daemon_ == nullptr) {
    return e != 0 ? std::strerror(e) : std::string("the HTTP server did not start");
  }
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info != nullptr ? info->port : port;
  return "";
}

void HttpServer::Stop() {
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

}  // namespace quorix::cli
