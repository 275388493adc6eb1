#include "platform/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_io.h"

namespace quorix {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool PrivateFolder(const std::string& path, unsigned uid, std::string& error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    error = path + " is a link, not a folder";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = path + " is not a folder";
    return false;
  }
  if (st.st_uid != uid) {
    error = path + " belongs to another user";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = path + " is writable by others";
    return false;
  }
  return true;
}

std::string UserConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config";
  return {};
}

bool MakeFolders(const std::string& folder) {
  // Bounded by the path's depth: each round goes one folder up.
  if (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) return IsFolder(folder);
  if (errno != ENOENT) return false;
  const std::string parent = ParentFolder(folder);
  // The climb stops at a path that is its own parent; without that test the recursion would not
  // end.
  if (parent == folder || parent == "." || !MakeFolders(parent)) return false;
  // Another process may have made the folder since the first try, so EEXIST is accepted if a
  // folder is there.
  return (mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && IsFolder(folder);
}

bool IsWritableFolder(const std::string& path) {
  return IsFolder(path) && access(path.c_str(), W_OK | X_OK) == 0;
}

std::string RuntimeFolderFor(const std::string& runtimeDir, unsigned uid) {
  if (!runtimeDir.empty()) return runtimeDir + "/quorix";
  return "/tmp/quorix-" + std::to_string(uid);
}

std::string UserRuntimeFolder(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is not one (the runtime folder is an absolute path).
  const std::string base = runtime != nullptr && runtime[0] == '/' ? runtime : "";
  std::string folder = RuntimeFolderFor(base, geteuid());
  std::string refused;
  if (PrivateFolder(folder, geteuid(), refused)) return folder;
  // Another user made the /tmp one first: the user's own state folder, as the
  // one-owner lock does, so that a planted folder blocks no save.
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const std::string fallback = state != nullptr && state[0] == '/' ? std::string(state) + "/quorix"
                               : home != nullptr && home[0] == '/'
                                   ? std::string(home) + "/.local/state/quorix"
                                   : "";
  std::string why = "no home folder to keep the lock in instead";
  if (!fallback.empty()) {
    const std::string parent = ParentFolder(fallback);
    struct stat st {};
    if (!MakeFolders(parent) || stat(parent.c_str(), &st) != 0 ||
        (st.st_uid != geteuid() && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      why = parent + " is not the user's own";
    } else if (PrivateFolder(fallback, geteuid(), why)) {
      return fallback;
    }
  }
  error = refused + "; " + why;
  return {};
}

}  // namespace quorix
