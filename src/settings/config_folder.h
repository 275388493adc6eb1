// The folder that holds define.ecf, monitor.cfg and syslog.log.
#pragma once

#include <string>

namespace quorix {

// Where the package puts the installed define.ecf when none lies beside the program.
inline constexpr const char* kSystemDefineEcf = "/etc/quorix/define.ecf";

// The folder "cfg" beside the executable when it exists and the user can write
// it (a build tree, a portable copy). Otherwise the user's own folder
// $XDG_CONFIG_HOME/quorix/cfg, made with mode 0700 on first use and given a
// copy of the installed define.ecf, so that an installed program never writes
// beside itself. When that folder cannot be made either, the one beside the
// executable. No trailing separator.
std::string ConfigFolder();

// The same choice from explicit places: exeFolder holds the executable,
// userConfigHome is the user's configuration home (empty: none) and systemEcf
// the installed define.ecf to fall back on.
std::string ChooseConfigFolder(const std::string& exeFolder, const std::string& userConfigHome,
                               const std::string& systemEcf);

// The user's own folder for a configuration home: <home>/quorix/cfg.
std::string UserConfigFolder(const std::string& userConfigHome);

}  // namespace quorix
