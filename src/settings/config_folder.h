// The folder that holds define.ecf, monitor.cfg and syslog.log.
#pragma once

#include <string>
#include <vector>

namespace quorix {

// Where the package puts the installed define.ecf when none lies beside the program.
inline constexpr const char* kSystemDefineEcf = "/etc/quorix/define.ecf";

// Folders a package installs programs under. A program there never writes
// beside itself, whoever runs it (root can write there, but the files belong to
// the package).
inline const std::vector<std::string> kInstallRoots = {"/usr", "/opt", "/bin", "/sbin", "/snap"};

enum class FolderUse {
  Ok,
  ReadOnly,  // the user's own folder, readable but not writable: reads go on, saves fail
  Refused,   // not to be used at all: the program says why and does not go on
};

struct ConfigFolderChoice {
  std::string folder;  // no trailing separator
  FolderUse use = FolderUse::Ok;
  std::string problem;  // what the user is told, unless use is Ok
};

// Where the choice looks: the executable's folder, the user's configuration
// home (empty: none), the installed define.ecf to fall back on, and the
// install roots.
struct ConfigPlaces {
  std::string exeFolder;
  std::string userConfigHome;
  std::string systemEcf = kSystemDefineEcf;
  std::vector<std::string> installRoots = kInstallRoots;
};

// The folder "cfg" beside the executable when it exists, the user can write it
// and it is not under an install root (a build tree, a portable copy).
// Otherwise the user's own folder <home>/quorix/cfg, made with mode 0700 on
// first use and given a copy of the installed define.ecf. That folder must be
// a folder of this user that no one else can write (checked at every choice,
// not only when made); otherwise it is refused, never replaced by the installed
// folder.
ConfigFolderChoice ChooseConfigFolder(const ConfigPlaces& places);

// The choice for this process: its executable and $XDG_CONFIG_HOME or $HOME.
ConfigFolderChoice CurrentConfigFolder();
// CurrentConfigFolder().folder.
std::string ConfigFolder();

// The user's own folder for a configuration home: <home>/quorix/cfg.
std::string UserConfigFolder(const std::string& userConfigHome);

// True when folder, as given or with its links resolved, is one of roots or lies
// below one.
bool IsUnderInstallRoot(const std::string& folder, const std::vector<std::string>& roots);

}  // namespace quorix
