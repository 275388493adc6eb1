// The Monitor List file through the command line's readers: records as stored,
// written back byte for byte, passwords never written.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "devices/monitor_file.h"
#include "protocol/bytes.h"

namespace quorix {
namespace {

TEST(CliMonitorFile, RecordsReadAndWrittenBackByteForByte) {
  std::vector<uint8_t> bytes(2 * kRecordBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  // Each record's texts end inside their fields, as the window writes them.
  for (size_t r = 0; r < 2; ++r) {
    DeviceRecord rec;
    std::memcpy(&rec, bytes.data() + r * kRecordBytes, sizeof rec);
    CopyField(rec.macText, "02510a4d0101");
    CopyField(rec.ipText, "10.77.1.1");
    for (char* f : {rec.productName, rec.systemName, rec.location, rec.groupIntervalText,
                    rec.maskText, rec.gatewayText, rec.newPassword})
      f[0] = 0;
    rec.productName[40] = rec.systemName[20] = rec.location[30] = rec.groupIntervalText[5] = 0;
    rec.maskText[19] = rec.gatewayText[19] = rec.newPassword[23] = rec.password[20] = 0;
    std::memset(rec.password, 0, sizeof rec.password);
    std::memcpy(bytes.data() + r * kRecordBytes, &rec, sizeof rec);
  }
  auto path = std::filesystem::temp_directory_path() / "quorix-cli-monitor-test.cfg";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  auto records = ReadMonitorRecords(path.string());
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ(MonitorFileBytesOf(*records), bytes);

  // A password in memory is never written.
  (*records)[0].password[0] = 'x';
  EXPECT_EQ(MonitorFileBytesOf(*records), bytes);

  std::ofstream(path, std::ios::binary | std::ios::app) << "x";
  EXPECT_FALSE(ReadMonitorRecords(path.string())) << "not whole records";
  std::filesystem::remove(path);
  EXPECT_FALSE(ReadMonitorRecords(path.string()));
}

}  // namespace
}  // namespace quorix
