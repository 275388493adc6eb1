/*
 * Works out which folder, lock file and socket the processes of one network namespace share, and
 * turns down a candidate that fails its ownership, mode or file-type checks. The environment is
 * first gathered into plain bases, and the search then works from those and the namespace's inode
 * number. A service process has a single candidate; another process tries the runtime or temporary
 * folder, then a state folder under the home. Refusals travel as text, so the caller learns why
 * each candidate failed. Looking up the service's place from outside only composes names.
 */
#include "net/owner_place.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/user_folders.h"

namespace quorix {

namespace {

std::string Absolute(const char* value) {
  // A relative value is not one (these folders are absolute paths).
  return value != nullptr && value[0] == '/' ? value : "";
}

// The folders above the fallback, made 0700 where missing; one that another
// user could change (and so swap the folder below it) is refused.
bool OwnParents(const std::string& folder, unsigned uid, std::string& error) {
  // The last component is left out here; PlaceIn hands the full folder to PrivateFolder
  // afterwards.
  const std::string parent = folder.substr(0, folder.rfind('/'));
  for (size_t at = 1; at <= parent.size(); ++at) {
    // Stops at each slash and at the end: for /home/u/.local/state the steps are /home, /home/u,
    // /home/u/.local and the whole path. Starting at 1 skips the root slash.
    if (at != parent.size() && parent[at] != '/') continue;
    const std::string step = parent.substr(0, at);
    // EEXIST is the normal case for the upper folders; what stands there is judged below, for the
    // direct parent.
    if (mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
      error = "cannot make " + step + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = parent + " is not a folder";
    return false;
  }
  // Root may own the parent as well as the user, since root could change the folder anyway; group
  // or world write access refuses it whoever owns it.
  if ((st.st_uid != uid && st.st_uid != 0) || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = parent + " is not the user's own";
    return false;
  }
  return true;
}

// The lock must be a file to be taken; anything else in its place is named.
bool LockFileFits(const std::string& path, std::string& error) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    // A missing lock file fits, because OwnerLock::TryTake creates it on opening.
    if (errno == ENOENT) return true;
    error = "cannot read the one-owner lock " + path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISREG(st.st_mode)) return true;
  const char* what = S_ISLNK(st.st_mode)   ? "a link, not a file"
                     : S_ISDIR(st.st_mode) ? "a folder, not a file"
                                           : "not a file";
  error = "the one-owner lock " + path + " is " + what;
  return false;
}

bool PlaceIn(const std::string& folder, unsigned uid, ino_t ns, OwnerPlace& place,
             std::string& error) {
  if (!PrivateFolder(folder, uid, error)) return false;
  const std::string stem = folder + "/net-" + std::to_string(ns);
  if (!LockFileFits(stem + ".lock", error)) return false;
  // Filled in only once both checks have passed, so a refused first place leaves nothing behind in
  // the object the fallback reuses.
  place.folder = folder;
  place.lockPath = stem + ".lock";
  place.socketPath = stem + ".sock";
  return true;
}

bool NamespaceId(ino_t& id, std::string& error) {
  struct stat ns {};
  if (stat("/proc/self/ns/net", &ns) != 0) {
    error = std::string("cannot read this process's network namespace: ") + std::strerror(errno);
    return false;
  }
  // Processes in the same network namespace read the same inode number here, so they arrive at the
  // same lock and socket names.
  id = ns.st_ino;
  return true;
}

// The service's runtime folder, made by systemd: its own, never writable by
// others; readable by its group, whose members are its clients.
bool ServicePlace(const std::string& folder, unsigned uid, ino_t ns, OwnerPlace& place,
                  std::string& error) {
  struct stat st {};
  // lstat does not follow a link, so a link standing in for the folder fails the S_ISDIR test
  // below.
  if (lstat(folder.c_str(), &st) != 0) {
    error = "cannot read the service's folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = folder + " is not the service's own folder";
    return false;
  }
  const std::string stem = folder + "/net-" + std::to_string(ns);
  if (!LockFileFits(stem + ".lock", error)) return false;
  place.folder = folder;
  place.lockPath = stem + ".lock";
  place.socketPath = stem + ".sock";
  place.shared = true;
  // The group comes from the folder itself, so whoever sets the folder's group decides who the
  // clients are.
  place.group = st.st_gid;
  return true;
}

// Empty when the path is empty or does not resolve.
std::string Resolved(const std::string& path) {
  if (path.empty()) return "";
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

}  // namespace

std::string ServiceDirFor(const std::string& runtimeDirectory, const std::string& systemDir) {
  // systemd sets RUNTIME_DIRECTORY for any unit with RuntimeDirectory=, a
  // user's unit too: only the system folder's process is the service.
  const std::string folder = Resolved(runtimeDirectory);
  // Two paths that do not resolve would both be empty and compare equal; the first test keeps that
  // from passing as the service.
  return !folder.empty() && folder == Resolved(systemDir) ? folder : "";
}

std::string OwnerFolderFor(const std::string& runtimeDir, unsigned uid, const std::string& tmpDir) {
  // For uid 1000, a runtime folder of /run/user/1000 gives /run/user/1000/quorix; without one,
  // /tmp gives /tmp/quorix-1000.
  if (!runtimeDir.empty()) return runtimeDir + "/quorix";
  return tmpDir + "/quorix-" + std::to_string(uid);
}

OwnerPlaceBases OwnerPlaceBasesFromEnvironment() {
  OwnerPlaceBases bases;
  // The effective uid is the one that new files belong to, and so the one the ownership checks
  // must compare with.
  bases.uid = geteuid();
  bases.runtimeDir = Absolute(std::getenv("XDG_RUNTIME_DIR"));
  bases.tmpDir = Absolute(std::getenv("QUORIX_TEST_TMPDIR"));
  if (bases.tmpDir.empty()) bases.tmpDir = "/tmp";
  bases.stateHome = Absolute(std::getenv("XDG_STATE_HOME"));
  bases.home = Absolute(std::getenv("HOME"));
  if (bases.home.empty()) {
    // A user without a password entry keeps an empty home, which FindOwnerPlace reports if no
    // state folder is set either.
    if (const passwd* pw = getpwuid(bases.uid)) bases.home = Absolute(pw->pw_dir);
  }
  const std::string run = Absolute(std::getenv("QUORIX_TEST_RUNDIR"));
  bases.systemDir = (run.empty() ? std::string("/run") : run) + "/quorix";
  bases.serviceDir = ServiceDirFor(Absolute(std::getenv("RUNTIME_DIRECTORY")), bases.systemDir);
  return bases;
}

std::optional<OwnerPlace> FindOwnerPlace(const OwnerPlaceBases& bases, std::string& error) {
  error.clear();
  ino_t ns = 0;
  if (!NamespaceId(ns, error)) return std::nullopt;
  OwnerPlace place;
  if (!bases.serviceDir.empty()) {
    // The service binds nowhere else: a place of its own would hide it from its clients.
    if (ServicePlace(bases.serviceDir, bases.uid, ns, place, error)) return place;
    return std::nullopt;
  }
  // Kept apart from error, because a refusal here is no failure yet: it ends up in place.refused
  // if the fallback works, and in error if not.
  std::string refused;
  if (PlaceIn(OwnerFolderFor(bases.runtimeDir, bases.uid, bases.tmpDir), bases.uid, ns, place,
              refused)) {
    return place;
  }
  std::string fallback = !bases.stateHome.empty() ? bases.stateHome + "/quorix"
                         : !bases.home.empty()    ? bases.home + "/.local/state/quorix"
                                                  : "";
  if (fallback.empty()) {
    error = refused + "; no home folder to keep the one-owner lock in instead";
    return std::nullopt;
  }
  std::string why;
  // The parents must exist and pass before the folder itself is tried; whichever step fails first
  // leaves its reason in why.
  if (!OwnParents(fallback, bases.uid, why) || !PlaceIn(fallback, bases.uid, ns, place, why)) {
    error = refused + "; " + why;
    return std::nullopt;
  }
  place.refused = refused;
  return place;
}

std::optional<OwnerPlace> FindOwnerPlace(std::string& error) {
  return FindOwnerPlace(OwnerPlaceBasesFromEnvironment(), error);
}

std::optional<OwnerPlace> SystemOwnerPlace(const OwnerPlaceBases& bases, std::string& error) {
  // error is not cleared on entry here, so on success it still holds whatever the caller had in
  // it.
  ino_t ns = 0;
  if (!NamespaceId(ns, error)) return std::nullopt;
  OwnerPlace place;
  place.folder = bases.systemDir;
  place.lockPath = bases.systemDir + "/net-" + std::to_string(ns) + ".lock";
  place.socketPath = bases.systemDir + "/net-" + std::to_string(ns) + ".sock";
  place.shared = true;
  return place;
}

bool InFolderGroup(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return false;
  // Tested on its own because getgroups need not include the effective group.
  if (getegid() == st.st_gid) return true;
  // The first call, with size 0, only asks for the count; the second fills the list and trims it
  // to what was returned. A failure gives -1, which becomes an empty list and so false.
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  groups.resize(
      static_cast<size_t>(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
  return std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
}

std::string NotInGroupText(const std::string& systemDir) {
  // The folder's group is the one that lets in; the package names it quorix.
  std::string name = "quorix";
  struct stat st {};
  if (stat(systemDir.c_str(), &st) == 0) {
    const struct group* g = getgrgid(st.st_gid);
    // A group without a name in the database is shown by its number.
    name = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
  }
  return "the switch ports of this PC are served by the quorix-serve service to the members of "
         "the group " +
         name + ", and this user is not one. To join it: sudo adduser $USER " + name +
         ", then log out and in again";
}

}  // namespace quorix
