/*
 * Keeps one zero-initialized request record per change dialog, created on first use and returned
 * by reference, so callers modify the shared object itself.
 */
#include "ops/process_state.h"

#include "protocol/device_record.h"

namespace quorix {

DeviceRecord& ConfigurationRequest() {
  static DeviceRecord record{};
  return record;
}

DeviceRecord& PasswordRequest() {
  static DeviceRecord record{};
  return record;
}

DeviceRecord& DhcpRequest() {
  static DeviceRecord record{};
  return record;
}

}  // namespace quorix
