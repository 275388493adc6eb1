#include "firmware/upload_claim.h"

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "protocol/text_codec.h"

namespace quorix {
namespace {

// Switches of one address in two namespaces (two labs) are two switches.
LockName UploadLockName(uint32_t switchIp) {
  struct stat ns {};
  const std::string space =
      stat("/proc/self/ns/net", &ns) == 0 ? std::to_string(ns.st_ino) : std::string("unknown");
  return {"upload-net" + space + "-" + DottedText(switchIp)};
}

}  // namespace

UploadClaim::UploadClaim(uint32_t switchIp)
    : lock_(UploadLockName(switchIp), std::chrono::milliseconds(0)) {}

}  // namespace quorix
