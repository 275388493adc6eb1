#include "net/owner_place.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/user_folders.h"

namespace quorix {

std::string OwnerFolderFor(const std::string& runtimeDir, unsigned uid) {
  return RuntimeFolderFor(runtimeDir, uid);
}

std::optional<OwnerPlace> FindOwnerPlace(std::string& error) {
  OwnerPlace place;
  place.folder = UserRuntimeFolder(error);
  if (place.folder.empty()) return std::nullopt;
  struct stat ns {};
  if (stat("/proc/self/ns/net", &ns) != 0) {
    error = std::string("cannot read this process's network namespace: ") + std::strerror(errno);
    return std::nullopt;
  }
  const std::string stem = place.folder + "/net-" + std::to_string(ns.st_ino);
  place.lockPath = stem + ".lock";
  place.socketPath = stem + ".sock";
  return place;
}

}  // namespace quorix
