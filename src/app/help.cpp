/*
 * Checks that the documentation path names a regular file, then hands it to the desktop's viewer;
 * a failure of either step is told in a box. The path is one process-wide override, or the
 * built-in one while the override is empty.
 */
#include "app/help.h"

#include <sys/stat.h>

#include <utility>

#include "platform/launcher.h"
#include "platform/message_box.h"

#ifndef QUORIX_HELP_DOCUMENT
#define QUORIX_HELP_DOCUMENT "/usr/share/doc/quorix/README.md"
#endif

namespace quorix {

namespace {
std::string g_override;
}  // namespace

std::string HelpDocumentPath() {
  return g_override.empty() ? std::string(QUORIX_HELP_DOCUMENT) : g_override;
}

// Scopes may nest if they end in reverse order, as each puts back the path it replaced.
ScopedHelpDocument::ScopedHelpDocument(std::string path) : previous_(std::move(g_override)) {
  g_override = std::move(path);
}

ScopedHelpDocument::~ScopedHelpDocument() {
  g_override = std::move(previous_);
}

bool OpenHelp() {
  const std::string path = HelpDocumentPath();
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    MessageBox(nullptr, "The documentation is not installed: " + path, "Error", BoxIcon::Error);
    return false;
  }
  return OpenDocument(path, [path] {
    MessageBox(nullptr,
               "The documentation could not be opened: " + path +
                   "\nNo program could show it (xdg-open, from xdg-utils, is needed).",
               "Error", BoxIcon::Error);
  });
}

}  // namespace quorix
