/*
 * Sends one prepared request over a fresh loopback connection and splits the answer at its first
 * blank line. Get only builds the text and hands it to HttpRequestRaw, which reads until the
 * server closes the connection, hence the Connection: close that Get adds. A failed bind or
 * connect, or an answer that is not HTTP/1.x with a full header, comes back as status 0.
 */
#include "lab/cli/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace quorix::lab {

HttpReply HttpRequestRaw(int port, const std::string& request, const std::string& from) {
  HttpReply reply;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (!from.empty()) {
    // The port is left at 0, so the kernel picks a free one for the chosen address.
    sockaddr_in own{};
    own.sin_family = AF_INET;
    if (inet_pton(AF_INET, from.c_str(), &own.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
      close(fd);
      return reply;
    }
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return reply;
  }
  // A refused header may be answered before all of it is sent: a failed send is
  // not an error here, the answer tells.
  for (size_t done = 0; done < request.size();) {
    ssize_t n = send(fd, request.data() + done, request.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  std::string all;
  char buf[65536];
  for (int i = 0; i < 4096; ++i) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    all.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  const size_t end = all.find("\r\n\r\n");
  if (all.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return reply;
  // The status follows the nine characters of "HTTP/1.1 ". The headers below keep this status line
  // but not the blank line.
  reply.status = std::atoi(all.c_str() + 9);
  reply.headers = all.substr(0, end);
  reply.body = all.substr(end + 4);
  return reply;
}

HttpReply Get(int port, const std::string& path, const std::string& extra,
              const std::string& from) {
  return HttpRequestRaw(
      port,
      "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n",
      from);
}

}  // namespace quorix::lab
