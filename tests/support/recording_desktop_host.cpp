/*
 * Installs itself as the desktop host and puts the previous one back when destroyed.
 */
#include "support/recording_desktop_host.h"

#include "platform/process_state.h"

namespace quorix {

RecordingDesktopHost::RecordingDesktopHost() : previous_(SetDesktopHost(this)) {}

RecordingDesktopHost::~RecordingDesktopHost() {
  SetDesktopHost(previous_);
}

}  // namespace quorix
