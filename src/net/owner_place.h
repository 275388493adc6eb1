// Where the owner of this PC's switch ports is found: a private folder of the
// user's ($XDG_RUNTIME_DIR/quorix, else /tmp/quorix-<uid>) holding, for each
// network namespace, the owner's lock file and the socket its clients connect
// to. One owner per user and namespace: the switches answer on fixed ports.
#pragma once

#include <optional>
#include <string>

namespace quorix {

struct OwnerPlace {
  std::string folder;
  std::string lockPath;    // <folder>/<namespace id>.lock
  std::string socketPath;  // <folder>/<namespace id>.sock
};

// The place of this process's network namespace; the folder is made (0700) when
// missing. Nothing, with error set, when the folder is not the user's own and
// private (another owner, group or world writable, not a folder).
std::optional<OwnerPlace> FindOwnerPlace(std::string& error);

// The folder for a runtime folder (empty: none set) and user; only the naming.
std::string OwnerFolderFor(const std::string& runtimeDir, unsigned uid);

}  // namespace quorix
