/*
 * Passes each file dialog request to the installed host. The built-in host answers as if cancelled
 * and stands in for null, so g_host can be called unchecked.
 */
#include "platform/file_dialog.h"

namespace quorix {
namespace {

class CancellingHost : public FileDialogHost {
 public:
  std::optional<std::string> Run(const FileDialogRequest&) override { return std::nullopt; }
};

CancellingHost g_cancelling;
FileDialogHost* g_host = &g_cancelling;

}  // namespace

std::string DefaultSuffix(const std::string& defaultExtension) {
  const size_t dot = defaultExtension.rfind('.');
  std::string suffix =
      dot == std::string::npos ? defaultExtension : defaultExtension.substr(dot + 1);
  // "*.*" leaves "*" after the dot, which is no usable suffix.
  if (suffix.find_first_of("*?/\\") != std::string::npos) return {};
  return suffix;
}

std::optional<std::string> RunFileDialog(const FileDialogRequest& request) {
  return g_host->Run(request);
}

// Handing the returned pointer back later restores the earlier host.
FileDialogHost* SetFileDialogHost(FileDialogHost* host) {
  FileDialogHost* previous = g_host;
  g_host = host ? host : &g_cancelling;
  return previous;
}

}  // namespace quorix
