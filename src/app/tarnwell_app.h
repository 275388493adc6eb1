// The application object: marks the executable to run as administrator, then
// runs the main window modally. The program ends when it closes.
#pragma once

namespace quorix {

class MainServices;

class CTarnwellApp {
 public:
  // Always false: no message loop follows the main window.
  bool InitInstance(MainServices* services);
};

}  // namespace quorix
