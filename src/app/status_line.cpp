/*
 * Builds the status text from two row counts: 1 and 0 give "Discovery List: 1 switch    Monitor
 * List: 0 switches", with the interface notice last.
 */
#include "app/status_line.h"

namespace quorix {
namespace {

std::string Switches(int n) {
  return std::to_string(n) + (n == 1 ? " switch" : " switches");
}

}  // namespace

std::string StatusLineText(int discoveryRows, int monitorRows, bool noInterface) {
  std::string text =
      "Discovery List: " + Switches(discoveryRows) + "    Monitor List: " + Switches(monitorRows);
  if (noInterface) text += std::string("    ") + kNoNetworkInterfaceText;
  return text;
}

}  // namespace quorix
