/*
 * Finds the per-user configuration folder from the environment and makes or tests folders with
 * POSIX calls.
 */
#include "platform/user_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_io.h"

namespace quorix {
namespace {

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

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

}  // namespace quorix
