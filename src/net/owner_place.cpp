#include "net/owner_place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorix {

namespace {

// Made when missing, then checked: a folder another user made first (or a link
// planted in /tmp) is refused rather than used.
bool PrivateFolder(const std::string& path, std::string& error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = path + " is not a folder";
    return false;
  }
  if (st.st_uid != geteuid()) {
    error = path + " belongs to another user";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = path + " is writable by others";
    return false;
  }
  return true;
}

}  // namespace

std::string OwnerFolderFor(const std::string& runtimeDir, unsigned uid) {
  if (!runtimeDir.empty()) return runtimeDir + "/quorix";
  return "/tmp/quorix-" + std::to_string(uid);
}

std::optional<OwnerPlace> FindOwnerPlace(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is not one (the runtime folder is an absolute path).
  std::string base = runtime != nullptr && runtime[0] == '/' ? runtime : "";
  OwnerPlace place;
  place.folder = OwnerFolderFor(base, geteuid());
  if (!PrivateFolder(place.folder, error)) return std::nullopt;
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
