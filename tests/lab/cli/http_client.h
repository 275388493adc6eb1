// A plain HTTP/1.1 client for the lab's tests of serve: one request on a
// connection of its own to 127.0.0.1 (from 127.0.0.1 or another loopback
// address), every read and write bounded by 5 s.
#pragma once

#include <string>

namespace quorix::lab {

struct HttpReply {
  int status = 0;  // 0: closed without an answer
  std::string headers, body;
};

// request is sent as it is (a request line, headers and the blank line); from
// is the client's own address (a dotted loopback address; empty: any).
HttpReply HttpRequestRaw(int port, const std::string& request, const std::string& from = "");
// GET path with extra header lines ("Name: value\r\n" each) and Connection: close.
HttpReply Get(int port, const std::string& path, const std::string& extra = "",
              const std::string& from = "");

}  // namespace quorix::lab
