#include "settings/config_folder.h"

#include <sys/stat.h>

#include "platform/exe_path.h"
#include "platform/file_io.h"
#include "platform/user_folders.h"
#include "settings/define_ecf.h"

namespace quorix {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// Copies the first readable installed define.ecf into folder when it has none.
// A user's own define.ecf is never replaced.
void SeedDefineEcf(const std::string& folder, const std::string& besideEcf,
                   const std::string& systemEcf) {
  const std::string target = folder + "/define.ecf";
  if (Exists(target)) return;
  for (const std::string& source : {besideEcf, systemEcf}) {
    if (source.empty()) continue;
    FileBytes installed = ReadFileBounded(source, kMaxEcfBytes);
    if (installed.status != ReadStatus::Ok) continue;
    ReplaceFileAtomically(target, installed.bytes);
    return;
  }
}

}  // namespace

std::string UserConfigFolder(const std::string& userConfigHome) {
  return userConfigHome.empty() ? std::string() : userConfigHome + "/quorix/cfg";
}

std::string ChooseConfigFolder(const std::string& exeFolder, const std::string& userConfigHome,
                               const std::string& systemEcf) {
  const std::string beside = exeFolder + "/cfg";
  if (IsWritableFolder(beside)) return beside;
  const std::string own = UserConfigFolder(userConfigHome);
  if (own.empty() || !MakeFolders(own) || !IsWritableFolder(own)) return beside;
  SeedDefineEcf(own, beside + "/define.ecf", systemEcf);
  return own;
}

std::string ConfigFolder() {
  return ChooseConfigFolder(ParentFolder(ExecutablePath()), UserConfigHome(), kSystemDefineEcf);
}

}  // namespace quorix
