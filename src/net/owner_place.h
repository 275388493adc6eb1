// Where the owner of this PC's switch ports is found: a private folder of the
// user's holding, for each network namespace, the owner's lock file and the
// socket its clients connect to. One owner per user and namespace: the
// switches answer on fixed ports.
//
// The folder is $XDG_RUNTIME_DIR/quorix, else /tmp/quorix-<uid>. Another user
// can make the /tmp one first; then, so that the user's processes still meet
// in one place, it is the state folder of the user's own home instead
// ($XDG_STATE_HOME/quorix, else ~/.local/state/quorix), checked the same way.
//
// The packaged service owns the ports for everyone in its group: its place is
// its runtime folder (/run/quorix, 0750, the group's), the socket open to the
// group. Every other process looks there first, for its own namespace.
#pragma once

#include <optional>
#include <string>

namespace quorix {

struct OwnerPlace {
  std::string folder;
  std::string lockPath;    // <folder>/<namespace id>.lock
  std::string socketPath;  // <folder>/<namespace id>.sock
  // Why the first place was refused when this is the fallback; empty otherwise.
  std::string refused;
  // The service's place: members of group are clients too.
  bool shared = false;
  unsigned group = 0;
};

// What the places are made from; normally the environment's.
struct OwnerPlaceBases {
  std::string runtimeDir;  // $XDG_RUNTIME_DIR; empty: unset (or not absolute)
  std::string tmpDir;      // "/tmp"
  std::string stateHome;   // $XDG_STATE_HOME; empty: unset (or not absolute)
  std::string home;        // $HOME, else the password database's
  unsigned uid = 0;
  // $RUNTIME_DIRECTORY when it is systemDir (both resolved): this process is
  // the service, the owner for its group. Empty: not the service.
  std::string serviceDir;
  // Where the service's place is looked for: /run/quorix.
  std::string systemDir;
};

// The environment's bases. QUORIX_TEST_TMPDIR, set by tests only, stands in for
// /tmp, so that a test can plant another user's folder without touching /tmp;
// QUORIX_TEST_RUNDIR stands in for /run.
OwnerPlaceBases OwnerPlaceBasesFromEnvironment();

// The place of this process's network namespace; folders are made (0700) when
// missing. Nothing, with error set, when neither the first place nor the
// fallback is the user's own and private (another owner, group or world
// writable, not a folder, a lock file that is not a file).
std::optional<OwnerPlace> FindOwnerPlace(const OwnerPlaceBases& bases, std::string& error);
std::optional<OwnerPlace> FindOwnerPlace(std::string& error);

// Where the service of this process's network namespace would be; nothing, with
// error set, when the namespace cannot be read. Nothing is made or checked: the
// connection tells.
std::optional<OwnerPlace> SystemOwnerPlace(const OwnerPlaceBases& bases, std::string& error);

// Whether this process is in the group of the folder (its own or a
// supplementary one); false when the folder cannot be read.
bool InFolderGroup(const std::string& folder);

// The words for a user whom the service's folder or socket refuses: the group
// that folder belongs to, and how to join it.
std::string NotInGroupText(const std::string& systemDir);

// runtimeDirectory resolved when it is the same folder as systemDir resolved;
// empty otherwise (unset, another unit's folder, either missing).
std::string ServiceDirFor(const std::string& runtimeDirectory, const std::string& systemDir);

// The first folder for a runtime folder (empty: none set) and user; only the naming.
std::string OwnerFolderFor(const std::string& runtimeDir, unsigned uid,
                           const std::string& tmpDir = "/tmp");

}  // namespace quorix
