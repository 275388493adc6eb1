// Shows the main window with sample rows and no network layer, for looking at
// the skin (screenshots under Xvfb). Ends by itself after the given seconds.
// Usage: quorix-gui-preview [seconds] [about]
#include <QApplication>
#include <QTimer>

#include "app/about_dlg.h"
#include "app/main_window_dlg.h"
#include "devices/row_display.h"
#include "qt/icons.h"
#include "qt/qt_hosts.h"
#include "res/main_window.h"

using namespace quorix;

namespace {

// Shows sample switches once the window is up.
void FillSamples(CTarnwellDlg& dlg) {
  CReportCtrl& d = dlg.DiscoveryList();
  const char* rows[][9] = {
      {"001a2b3c4d01", "10.0.0.1", "2.1.2", "QV-LN8/P", "sw1", "Static", "rack", "255.255.255.0",
       "10.0.0.254"},
      {"001a2b3c4d02", "10.0.0.2", "2.1.3", "QV-LN372/x", "sw2", "DHCP", "hall", "255.255.255.0",
       "10.0.0.254"},
  };
  for (auto& r : rows) {
    int row = d.InsertItem(d.GetItemCount(), r[0]);
    for (int c = 1; c < 9; ++c) d.SetItemText(row, c, r[c]);
  }
  CReportCtrl& m = dlg.MonitorList();
  int row = m.InsertItem(0, "", 0);
  const char* mon[] = {"10.0.0.7", "001a2b3c4d07", "2.1.6",         "QV-LN8/P",  "edge7",
                       "Static",   "office",       "255.255.255.0", "10.0.0.254"};
  for (int c = 0; c < 9; ++c) m.SetItemText(row, c + 1, mon[c]);
  row = m.InsertItem(1, "", kImageNotAlive);
  m.SetItemText(row, 1, "10.0.0.9");
  m.SetItemText(row, 5, "gone9");
  m.SetItemTextColor(row, -1, kRed, true);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setWindowIcon(IconFor(kIconApplication));
  QtHosts hosts;
  const int seconds = argc > 1 ? std::max(1, std::min(600, atoi(argv[1]))) : 10;
  if (argc > 2 && std::string(argv[2]) == "about") {
    CAboutDlg about;
    hosts.dialogs.onShown = [&about, seconds](DialogWindow&) {
      QTimer::singleShot(seconds * 1000, [&about] { about.Close(); });
    };
    about.DoModal();
    return 0;
  }
  CTarnwellDlg dlg(nullptr);
  hosts.dialogs.onShown = [&dlg, seconds](DialogWindow&) {
    FillSamples(dlg);
    QTimer::singleShot(seconds * 1000, [&dlg] { dlg.Close(); });
  };
  dlg.DoModal();
  return 0;
}
