// The lists as other programs get them: CSV of both lists, the clipboard's text
// of the selected rows, and the header's sort arrow after a column click.
#include "devices/list_text.h"

#include "devices_fixture.h"

namespace quorix::test {
namespace {

class ListTextTest : public DevicesTest {};

TEST_F(ListTextTest, CsvHoldsBothListsInTheWindowsOrderWithStatesAndQuotes) {
  Reply odd = Switch(7);
  // A name with a comma, a quote and a line break, and a byte that is not UTF-8.
  odd.options.clear();
  odd.Text(kOptSystemName, "Lab, \"B\"\nside").Text(kOptLocation, "R\xE9sidence");
  Feed(odd, Ip(7));
  Discovered(3);
  Monitored(1);
  Monitored(2);
  MonitorTable().slot[1].notAliveLogged = kImageNotAlive;
  MonitorTable().slot[1].aliveState = 2;
  ShowMonitorRow(1);

  const std::string csv = ListsCsv(discovery_, monitor_);
  const std::string header =
      "List,S,MAC Address,IP Address,Protocol Version,Product Name,System Name,IP Mode,"
      "Location,Subnet Mask,Gateway,Group Interval\r\n";
  EXPECT_EQ(csv, header + "Discovery List,," + MacText(7) +
                     ",10.0.0.7,2.001.002,,\"Lab, \"\"B\"\"\nside\",Static,"
                     "R\xEF\xBF\xBDsidence,,,\r\n"
                     "Discovery List,," +
                     MacText(3) +
                     ",10.0.0.3,2.001.002,QV-ln8/p,sw3,Static,rack,255.255.255.0,10.0.0.254,125\r\n"
                     "Monitor List,alive," +
                     MacText(1) +
                     ",10.0.0.1,0.000.000,,,Static,,,,\r\n"
                     "Monitor List,not alive," +
                     MacText(2) + ",10.0.0.2,0.000.000,,,Static,,,,\r\n");

  // Rows come in the order shown: sorting the Monitor List by IP, descending.
  OnListColumnClick(kIdMonitorList, kMonIp);
  EXPECT_NE(ListsCsv(discovery_, monitor_)
                .find("not alive," + MacText(2) +
                      ",10.0.0.2,0.000.000,"
                      ",,Static,,,,\r\nMonitor List,alive,"),
            std::string::npos);
}

TEST_F(ListTextTest, CsvWithoutGroupIntervalHasNoSuchColumnAndEmptyListsOnlyTheHeader) {
  CReportCtrl discovery, monitor;
  discovery.Attach(kIdDiscoveryList, nullptr);
  monitor.Attach(kIdMonitorList, nullptr);
  discovery.InsertColumn(0, "MAC Address", kFormatCenter, 115);
  discovery.InsertColumn(1, "IP Address", kFormatLeft, 100);
  monitor.InsertColumn(0, "S", kFormatCenter, 20);
  monitor.InsertColumn(1, "IP Address", kFormatLeft, 95);
  monitor.InsertColumn(2, "MAC Address", kFormatLeft, 100);
  EXPECT_EQ(ListsCsv(discovery, monitor), "List,S,MAC Address,IP Address\r\n");
  monitor.InsertItem(0, "", -1);
  monitor.SetItemText(0, 1, "10.0.0.9");
  EXPECT_EQ(ListsCsv(discovery, monitor),
            "List,S,MAC Address,IP Address\r\nMonitor List,alive,,10.0.0.9\r\n");
}

TEST_F(ListTextTest, CopiedTextIsTheHeaderAndEverySelectedRowTabSeparated) {
  Discovered(1);
  Discovered(2);
  Discovered(3);
  EXPECT_EQ(SelectedRowsText(discovery_), "");
  discovery_.UserSelect({0, 2});
  EXPECT_EQ(
      SelectedRowsText(discovery_),
      "MAC Address\tIP Address\tProtocol Version\tProduct Name\tSystem Name\tIP Mode\t"
      "Location\tSubnet Mask\tGateway\tGroup Interval\n" +
          MacText(1) +
          "\t10.0.0.1\t2.001.002\tQV-ln8/p\tsw1\tStatic\track\t255.255.255.0\t10.0.0.254\t125\n" +
          MacText(3) +
          "\t10.0.0.3\t2.001.002\tQV-ln8/p\tsw3\tStatic\track\t255.255.255.0\t10.0.0.254\t125\n");

  Monitored(4);
  MonitorTable().slot[0].notAliveLogged = kImageNotAlive;
  MonitorTable().slot[0].aliveState = 2;
  ShowMonitorRow(0);
  monitor_.UserSelect({0});
  const std::string text = SelectedRowsText(monitor_);
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "S\tIP Address\tMAC Address\tProtocol Version\tProduct Name\tSystem Name\tIP Mode\t"
            "Location\tSubnet Mask\tGateway\tGroup Interval");
  EXPECT_EQ(text.substr(text.find('\n') + 1),
            "not alive\t10.0.0.4\t" + MacText(4) + "\t0.000.000\t\t\tStatic\t\t\t\t\n");
}

// A switch's texts are outside input: a name a spreadsheet would run gets a
// leading ', and escape sequences, C1 controls and bidi overrides reach neither
// the exported file nor the clipboard.
TEST_F(ListTextTest, ExportAndCopyDefuseFormulasAndTerminalControls) {
  Reply odd = Switch(5);
  odd.options.clear();
  odd.Text(kOptSystemName, "=HYPERLINK(\"x\")")
      .Text(kOptLocation, "\x1b]0;t\x07\xC2\x9B\xE2\x80\xAEr");
  Feed(odd, Ip(5));
  const std::string csv = ListsCsv(discovery_, monitor_);
  EXPECT_NE(csv.find(",\"'=HYPERLINK(\"\"x\"\")\",Static,?]0;t???r,"), std::string::npos) << csv;
  discovery_.UserSelect({0});
  const std::string text = SelectedRowsText(discovery_);
  EXPECT_NE(text.find("\t'=HYPERLINK(\"x\")\tStatic\t?]0;t???r\t"), std::string::npos) << text;
}

TEST_F(ListTextTest, SortArrowFollowsTheLastSortedColumnAndTheSharedDirection) {
  Discovered(1);
  Monitored(2);
  EXPECT_EQ(discovery_.SortIndicatorColumn(), -1);
  OnListColumnClick(kIdDiscoveryList, kDisIp);
  EXPECT_EQ(discovery_.SortIndicatorColumn(), kDisIp);
  EXPECT_FALSE(discovery_.SortIndicatorAscending());
  // The shared flag: the Monitor List's first click sorts ascending; the
  // Discovery List keeps its own arrow.
  OnListColumnClick(kIdMonitorList, kMonStatus);
  EXPECT_EQ(monitor_.SortIndicatorColumn(), kMonStatus);
  EXPECT_TRUE(monitor_.SortIndicatorAscending());
  EXPECT_FALSE(discovery_.SortIndicatorAscending());
  // "Group Interval" does not sort: the flag flips, the arrow stays.
  OnListColumnClick(kIdMonitorList, kMonGroupInterval);
  EXPECT_EQ(monitor_.SortIndicatorColumn(), kMonStatus);
  EXPECT_TRUE(monitor_.SortIndicatorAscending());
  OnListColumnClick(kIdMonitorList, kMonIp);
  EXPECT_EQ(monitor_.SortIndicatorColumn(), kMonIp);
  EXPECT_TRUE(monitor_.SortIndicatorAscending());
}

}  // namespace
}  // namespace quorix::test
