// The file-open and file-save dialogs as QFileDialogs.
#pragma once

#include <QStringList>

#include "platform/file_dialog.h"

namespace quorix {

// "Title (*.ext)|*.ext||" as Qt name filters.
QStringList QtNameFilters(const std::string& filter);

class QtFileDialogHost : public FileDialogHost {
 public:
  std::optional<std::string> Run(const FileDialogRequest& request) override;
};

}  // namespace quorix
