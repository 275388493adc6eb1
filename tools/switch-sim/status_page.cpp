/*
 * Renders a switch's current settings as a small HTML page and wraps it in a complete HTTP
 * response, with a matching 404 page for when there is no switch to show.
 */
#include "status_page.h"

#include "protocol/html_text.h"
#include "switch_config.h"

namespace quorix::sim {

namespace {
// The length is the body's size in bytes, not characters, so the body must be final before it is
// wrapped here.
std::string Response(std::string_view status, const std::string& body) {
  return "HTTP/1.0 " + std::string(status) +
         "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

const char* ModeText(uint16_t mode) {
  switch (mode) {
    case 0:
      return "Static";
    case 1:
      return "DHCP";
    case 2:
      return "Bootp";
    default:
      return "";
  }
}
}  // namespace

std::string StatusPageResponse(const SimSwitch& sw) {
  std::string rows;
  // Both cells are escaped because names can hold arbitrary bytes: the system-hex key and change
  // requests can put markup characters in them.
  auto row = [&](std::string_view k, std::string_view v) {
    rows += "<tr><th>" + HtmlEscaped(k) + "</th><td>" + HtmlEscaped(v) + "</td></tr>\n";
  };
  row("Product name", sw.productName);
  row("System name", sw.systemName);
  row("Location", sw.location);
  row("MAC address", MacText(sw.mac));
  row("IP address", Ipv4Text(sw.ip));
  row("Subnet mask", Ipv4Text(sw.mask));
  row("Gateway", Ipv4Text(sw.gateway));
  row("IP mode", ModeText(sw.ipMode));
  row("Revision", std::to_string(sw.revision));
  row("Mode", sw.loader ? "loader" : "running");
  // The names used outside the table need their own escaping, since they do not pass through row.
  std::string body = "<!DOCTYPE html>\n<html><head><title>" + HtmlEscaped(sw.systemName) +
                     "</title></head><body>\n<h1>" + HtmlEscaped(sw.productName) +
                     "</h1>\n<table>\n" + rows + "</table>\n</body></html>\n";
  return Response("200 OK", body);
}

std::string NotFoundResponse() {
  return Response("404 Not Found", "<!DOCTYPE html>\n<html><body>No switch here</body></html>\n");
}

}  // namespace quorix::sim
