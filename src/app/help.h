// Help > "Documentation" and F1: the installed README opened with the desktop's
// viewer; a box when it is not installed or nothing can show it.
#pragma once

#include <string>

namespace quorix {

// Where the package installs the documentation, or the override's path.
std::string HelpDocumentPath();

// Points Help at another document for its lifetime (a tree that is not installed).
class ScopedHelpDocument {
 public:
  explicit ScopedHelpDocument(std::string path);
  ~ScopedHelpDocument();
  ScopedHelpDocument(const ScopedHelpDocument&) = delete;
  ScopedHelpDocument& operator=(const ScopedHelpDocument&) = delete;

 private:
  std::string previous_;
};
// True when the viewer was started.
bool OpenHelp();

}  // namespace quorix
