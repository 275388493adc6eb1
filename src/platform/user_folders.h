// The current user's own folders: where per-user settings and files live.
#pragma once

#include <string>

namespace quorix {

// $XDG_CONFIG_HOME when it is absolute, else $HOME/.config; empty when neither
// gives an absolute folder (a relative value is ignored, as the base-directory
// rules say).
std::string UserConfigHome();

// Makes folder and any missing parents, each new one with mode 0700. True when
// folder exists as a folder afterwards.
bool MakeFolders(const std::string& folder);

// True when path is a folder the user may create and replace files in.
bool IsWritableFolder(const std::string& path);

// The user's private folder for the files of running programs (the owner's lock
// and socket, the locks of shared files): quorix in $XDG_RUNTIME_DIR when that is
// absolute, else /tmp/quorix-<uid>; made (0700) when missing. When that one is not
// the user's own and private (another owner, group or world writable, not a
// folder), quorix in the user's state folder ($XDG_STATE_HOME, else
// ~/.local/state), checked the same way. Empty, with error set, when neither is.
std::string UserRuntimeFolder(std::string& error);

// Makes path (0700) when missing, then checks it: a folder another user made first
// (or a link, a FIFO or a file planted in /tmp) is refused, with the reason in
// error, rather than used.
bool PrivateFolder(const std::string& path, unsigned uid, std::string& error);

// That folder for a runtime folder (empty: none set) and user; only the naming.
std::string RuntimeFolderFor(const std::string& runtimeDir, unsigned uid);

}  // namespace quorix
