// The application layer's process-wide state: the one main window while it
// exists (worker code reaches it through this).
#pragma once

namespace quorix {

class CTarnwellDlg;

CTarnwellDlg* MainWindow();

}  // namespace quorix
