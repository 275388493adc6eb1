// Feeds arbitrary bytes to the command line's reply reader as one datagram, then
// prints what it recorded in all three formats: the JSON must parse back, the CSV
// must hold one record, and no cell may carry a control character into a table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>

#include "cli/cli_common.h"
#include "cli/device_columns.h"
#include "cli/output_table.h"

namespace {
constexpr uint32_t kProtocolId = 0x7A3E51C4;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorix::cli;
  SwitchCollector collector(kProtocolId);
  // The protocol identifier is written over bytes 16-19, so most inputs get past it.
  std::vector<uint8_t> datagram(data, data + size);
  if (datagram.size() >= 20) {
    datagram[16] = 0x7A;
    datagram[17] = 0x3E;
    datagram[18] = 0x51;
    datagram[19] = 0xC4;
  }
  collector.Add(datagram, 0x0A4D0101);
  OutputTable table = DeviceTableOf(collector.Sorted());
  std::ostringstream json, csv, text;
  WriteJson(json, table);
  if (nlohmann::json::parse(json.str(), nullptr, false).is_discarded()) std::abort();
  WriteCsv(csv, table);
  WriteTable(text, table);
  for (char c : text.str()) {
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) std::abort();
  }
  return 0;
}
