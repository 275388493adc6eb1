// The platform layer's process-wide state: the hosts the skin (or a test)
// installs for dialogs, boxes, file choosers, launched programs and work handed
// to the GUI thread, the boxes waiting their turn, the executable path override
// and the system clock. Each
// Set... installs one and returns the previous one; nullptr restores the
// default, which runs headless (dialogs initialised only, boxes answer OK, file
// choosers cancel, posted work runs at once; the launcher is the real one).
#pragma once

#include <string>

namespace quorix {

class DialogHost;
class GuiDispatcher;
class MessageBoxHost;
class FileDialogHost;
class LauncherHost;
class DesktopHost;
class Clock;

DialogHost* SetDialogHost(DialogHost* host);
DialogHost& CurrentDialogHost();
GuiDispatcher* SetGuiDispatcher(GuiDispatcher* dispatcher);
MessageBoxHost* SetMessageBoxHost(MessageBoxHost* host);
FileDialogHost* SetFileDialogHost(FileDialogHost* host);
LauncherHost* SetLauncherHost(LauncherHost* host);
// The clipboard and notifications; none by default (nothing is handed over).
DesktopHost* SetDesktopHost(DesktopHost* host);

// Drops every box waiting its turn (box_queue.h).
void ClearQueuedBoxes();

// Makes ExecutablePath() return path; an empty path restores the real one.
void SetExecutablePathOverride(const std::string& path);

Clock& SystemClock();

}  // namespace quorix
