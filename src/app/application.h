// The application object: marks the executable to run as administrator, then
// runs the main window modally. The program ends when it closes.
#pragma once

#include <chrono>

namespace quorix {

class MainServices;

class CTarnwellApp {
 public:
  // Always false: no message loop follows the main window.
  bool InitInstance(MainServices* services);
};

// Process start, first of all: a box says what is wrong with the settings folder
// (the user's own folder read-only, refused, or none). False when the program
// must not go on: it would read or write files that are not the user's.
bool SayConfigFolderProblem();

// Process start, before the main window: a write past a file-size limit fails
// and the save says so, instead of the signal ending the program; temporary
// files of saves killed part-way, unchanged for a minute, leave the cfg folder.
void PrepareStart(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace quorix
