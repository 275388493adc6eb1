// The file-open and file-save dialogs as a seam. The Qt skin answers with a real
// file dialog; tests install a host that records the requests and answers them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process_state.h"

namespace quorix {

class CWnd;

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  CWnd* owner = nullptr;         // nullptr: owned by no window
  std::string filter;            // "Title (*.ext)|*.ext||"
  std::string initialName;       // shown in the name box
  std::string defaultExtension;  // added to a name typed without one
  bool hideReadOnly = true;
  bool confirmOverwrite = false;  // save: ask before replacing a file
  bool mustExist = false;         // open: only existing files
};

class FileDialogHost {
 public:
  virtual ~FileDialogHost() = default;
  // The chosen full path, or nullopt when the dialog was cancelled.
  virtual std::optional<std::string> Run(const FileDialogRequest& request) = 0;
};

// The suffix a chooser adds to a name typed without one, from a default-extension
// text: what follows its last dot ("Default.cfg" and "*.cfg" give "cfg"); empty
// when that holds a wildcard or there is none.
std::string DefaultSuffix(const std::string& defaultExtension);

// Runs a dialog through the installed host.
std::optional<std::string> RunFileDialog(const FileDialogRequest& request);

}  // namespace quorix
