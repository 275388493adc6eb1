// One upload to a switch at a time among the user's programs in this network
// namespace (the window's dialogs, quorix-cli upgrade runs): a second one would
// take the first's TFTP answers, and its trigger would break in on it. The claim
// is a lock in the user's runtime folder named for the namespace and the
// switch's address, taken before the trigger and held until the upload ends.
#pragma once

#include <cstdint>

#include "platform/file_lock.h"

namespace quorix {

// Said instead of sending anything when another upload to the switch runs.
inline constexpr const char* kOtherUploadText =
    "Another upload to this switch is running: this one was not started.";

class UploadClaim {
 public:
  // Taken at once, or not at all.
  explicit UploadClaim(uint32_t switchIp);

  // Another upload to the switch holds it: this one must not begin. A claim
  // that could not be made for another reason (no runtime folder to keep it)
  // holds nothing back.
  bool OtherUpload() const { return lock_.busy(); }

 private:
  ScopedFileLock lock_;
};

}  // namespace quorix
