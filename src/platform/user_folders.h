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

}  // namespace quorix
