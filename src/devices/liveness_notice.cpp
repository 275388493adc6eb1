/*
 * Turns a change of a switch's alive state into at most one desktop notification. The text names
 * the switch from its record, with control characters blanked first.
 */
#include "devices/liveness_notice.h"

#include <string_view>

#include "platform/desktop.h"
#include "protocol/bytes.h"
#include "protocol/printable_text.h"

namespace quorix {
namespace {

// A name from the network is shown on one line, with no control characters.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (IsControlChar(c)) c = ' ';
  return out;
}

std::string Named(const DeviceRecord& r) {
  const std::string ip = OneLine(FieldText(r.ipText));
  const std::string name = OneLine(FieldText(r.systemName));
  return name.empty() ? ip : name + " (" + ip + ")";
}

}  // namespace

std::string NotAnsweringText(const DeviceRecord& r) {
  return Named(r) + " is not answering";
}

std::string AnswersAgainText(const DeviceRecord& r) {
  return Named(r) + " answers again";
}

void NoteAliveStateChange(const DeviceRecord& r, int fromState, int toState) {
  if (fromState == toState) return;
  // A change from 0 to 1 matches neither branch and stays silent, while 0 to 2 announces the loss
  // just as 1 to 2 does.
  if (toState == 2)
    NotifyDesktop(NotAnsweringText(r));
  else if (fromState == 2 && toState == 1)
    NotifyDesktop(AnswersAgainText(r));
}

}  // namespace quorix
