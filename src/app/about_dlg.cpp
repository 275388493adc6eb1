#include "app/about_dlg.h"

#include "res/about_box.h"

namespace quorix {

CAboutDlg::CAboutDlg() : CDialog(AboutBoxTemplate()) {}

bool CAboutDlg::OnInitDialog() {
  // The version shown is always this one, whatever the resource holds.
  SetDlgItemText(kIdAboutVersion, kAboutVersionText);
  SetDlgItemText(kIdAboutNotice, kAboutNoticeText);
  return true;
}

}  // namespace quorix
