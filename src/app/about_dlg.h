// The About box of Help > "About".
#pragma once

#include "platform/wnd.h"

namespace quorix {

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();

 protected:
  bool OnInitDialog() override;
};

}  // namespace quorix
