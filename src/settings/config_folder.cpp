/*
 * Decides which folder holds the settings. A cfg folder beside the program wins if it is writable
 * and the program is not under an install root; otherwise the user's own folder is made, checked
 * and given a define.ecf. The result carries the folder, how it may be used and a message for the
 * user. Nothing is cached, so each call goes to the file system again.
 */
#include "settings/config_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/exe_path.h"
#include "platform/file_io.h"
#include "platform/user_folders.h"
#include "settings/define_ecf.h"

namespace quorix {
namespace {

// Follows links, so a link whose target is gone counts as missing, as does a path that cannot be
// examined.
bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The slash test keeps "/opt/app2" from counting as under "/opt/app". Roots must come without a
// trailing slash, or the paths below them would not match.
bool IsUnder(const std::string& path, const std::string& root) {
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// Copies the first readable installed define.ecf into folder when it has none.
// A user's own define.ecf is never replaced.
void SeedDefineEcf(const std::string& folder, const std::string& besideEcf,
                   const std::string& systemEcf) {
  const std::string target = folder + "/define.ecf";
  if (Exists(target)) return;
  for (const std::string& source : {besideEcf, systemEcf}) {
    if (source.empty()) continue;
    // A source that is missing, unreadable or too large is passed over for the next one.
    FileBytes installed = ReadFileBounded(source, kMaxEcfBytes);
    if (installed.status != ReadStatus::Ok) continue;
    ReplaceFileAtomically(target, installed.bytes);
    return;
  }
}

ConfigFolderChoice Refused(const std::string& folder, const std::string& why) {
  return {folder, FolderUse::Refused, "Cannot use the settings folder " + folder + ": " + why};
}

// The user's own folder, made when missing, and whether it may be used.
ConfigFolderChoice OwnFolder(const std::string& own) {
  if (!MakeFolders(own)) {
    // Saved at once, because the stat call in Exists can overwrite errno before the message is
    // made.
    const int error = errno;
    return Refused(own,
                   Exists(own) ? "it is not a folder." : std::string(std::strerror(error)) + ".");
  }
  struct stat st {};
  if (stat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Refused(own, "it is not a folder.");
  // Anyone else who can write it could put their own define.ecf or Monitor List there.
  if (st.st_uid != geteuid()) return Refused(own, "it belongs to another user.");
  // Mode 0755 passes; 0775 is refused for its group write bit.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return Refused(own, "other users can write to it.");
  if (!IsWritableFolder(own)) {
    return {own, FolderUse::ReadOnly,
            "The settings folder " + own +
                " is read-only: changes to the settings and the Monitor List cannot be saved."};
  }
  return {own, FolderUse::Ok, {}};
}

}  // namespace

bool IsUnderInstallRoot(const std::string& folder, const std::vector<std::string>& roots) {
  std::string resolved;
  // realpath gives null for a path that does not exist, and then only the path as given is
  // compared. Otherwise both forms are, so a link into an install root is found too.
  if (char* real = realpath(folder.c_str(), nullptr)) {
    resolved = real;
    std::free(real);
  }
  for (const std::string& root : roots) {
    if (IsUnder(folder, root) || (!resolved.empty() && IsUnder(resolved, root))) return true;
  }
  return false;
}

std::string UserConfigFolder(const std::string& userConfigHome) {
  // Without the empty case the result would be "/quorix/cfg" at the file system's root.
  return userConfigHome.empty() ? std::string() : userConfigHome + "/quorix/cfg";
}

ConfigFolderChoice ChooseConfigFolder(const ConfigPlaces& places) {
  const std::string beside = places.exeFolder + "/cfg";
  // Being writable is not enough: an administrator can write to an installed program's folder as
  // well.
  if (IsWritableFolder(beside) && !IsUnderInstallRoot(places.exeFolder, places.installRoots))
    return {beside, FolderUse::Ok, {}};
  const std::string own = UserConfigFolder(places.userConfigHome);
  if (own.empty()) {
    return {{},
            FolderUse::Refused,
            "Cannot find a settings folder of this user: neither XDG_CONFIG_HOME nor HOME names "
            "one."};
  }
  ConfigFolderChoice choice = OwnFolder(own);
  // A read-only folder is still used but cannot take a copy, so only an Ok one is seeded.
  if (choice.use == FolderUse::Ok) SeedDefineEcf(own, beside + "/define.ecf", places.systemEcf);
  return choice;
}

ConfigFolderChoice CurrentConfigFolder() {
  return ChooseConfigFolder(
      {.exeFolder = ParentFolder(ExecutablePath()), .userConfigHome = UserConfigHome()});
}

std::string ConfigFolder() {
  // Drops the use and the message: the path may be a refused folder, or empty when the user has
  // none.
  return CurrentConfigFolder().folder;
}

}  // namespace quorix
