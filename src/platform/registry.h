// The current user's registry, kept as a small key-value file under
// $XDG_CONFIG_HOME/quorix/registry (default ~/.config). It grants nothing on
// this system; it records what the utility marked, as the desktop expects.
#pragma once

#include <optional>
#include <string>

namespace quorix {

inline constexpr const char* kRunAsAdminKey =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers\\";
inline constexpr const char* kRunAsAdminData = "RUNASADMIN";

// The registry file's path; empty when neither XDG_CONFIG_HOME nor HOME gives
// an absolute folder.
std::string RegistryFilePath();

enum class RegistryStatus {
  Ok,
  KeyFail,   // the store cannot be created or read
  SaveFail,  // the value cannot be written
};

// Sets the string value name under key, replacing the file atomically.
RegistryStatus RegistrySetString(const std::string& key, const std::string& name,
                                 const std::string& value);
// Reads a value back; nothing when the store, the key or the name is missing.
std::optional<std::string> RegistryGetString(const std::string& key, const std::string& name);

// Marks the executable (its full path names the value) to run as administrator.
// Failures show "Add register fail" or "save fail" in plain boxes; start-up goes on.
void RegisterRunAsAdmin();

}  // namespace quorix
