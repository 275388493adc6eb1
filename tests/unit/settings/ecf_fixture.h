// A temporary executable folder with its cfg folder, and define.ecf images.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/exe_path.h"
#include "settings/define_ecf.h"

namespace quorix::test {

// The installed layout: entries joined by CR LF, CR LF after the last value.
inline const std::string kInstalledPlain =
    "protocol_id=7A3E51C4\r\nbase_port=4E20\r\nmulticast_group=239.255.100.101\r\n"
    "multicast_interface_on_off=1\r\nmulticast_timer_flag=1\r\nstrlen_multi_timer=3\r\n"
    "multicast_timer=125\r\nrefresh_time_len=2\r\nrefresh_time=60";

// Builds a complete file image from readable text. The second argument goes behind the last value,
// which lets a test put trailing characters there.
inline std::vector<uint8_t> Image(const std::string& plain, const std::string& after = "\r\n") {
  return BuildDefineEcf(plain, after);
}

// The file's text as plain bytes, without the trailer.
inline std::string PlainOf(const std::vector<uint8_t>& file) {
  // Cuts off the two trailer bytes. A shorter file is kept whole, because stepping back two from
  // its end would pass its beginning. The work is done on a copy, so the caller's bytes stay
  // enciphered.
  std::vector<uint8_t> b(file.begin(), file.end() - (file.size() >= 2 ? 2 : 0));
  Decipher(b);
  return {b.begin(), b.end()};
}

// Gives each test its own executable folder, so code that looks for cfg beside the program works
// on temporary files.
class EcfFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorix-ecf-XXXXXX").string();
    // The name is completed inside pattern, so root_ is set after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    std::filesystem::create_directories(root_ / "bin" / "cfg");
    // No program is created at this path; its folder is what the settings code derives cfg from.
    SetExecutablePathOverride((root_ / "bin" / "quorix").string());
  }
  void TearDown() override {
    SetExecutablePathOverride("");
    std::error_code ec;
    // A test may have taken write access from cfg, and its entries could not then be deleted. The
    // error codes keep either step from throwing.
    std::filesystem::permissions(cfg(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
  }

  std::filesystem::path cfg() const { return root_ / "bin" / "cfg"; }
  std::filesystem::path ecf() const { return cfg() / "define.ecf"; }

  void WriteEcf(const std::vector<uint8_t>& bytes) {
    std::ofstream out(ecf(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // A missing file reads as an empty vector, not as an error.
  std::vector<uint8_t> ReadEcf() const {
    std::ifstream in(ecf(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The order of a directory listing is unspecified, so sort before comparing several names.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(cfg()))
      names.push_back(e.path().filename().string());
    return names;
  }

  std::filesystem::path root_;
};

}  // namespace quorix::test
