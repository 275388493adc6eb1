/*
 * Collects the machine's IPv4 addresses and masks, converts them from network to host order, and
 * passes them through the row limit in MakeAddressTable.
 */
#include "net/local_address_table.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cerrno>

namespace quorix {

AddressTable ReadMachineAddressTable() {
  ifaddrs* list = nullptr;
  // The fallback of -1 keeps a failed read from looking like error 0, which means success.
  if (getifaddrs(&list) != 0) return AddressTable{errno != 0 ? errno : -1, {}};
  std::vector<UpgradeAddressRow> addresses;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    UpgradeAddressRow row;
    row.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
    if (a->ifa_netmask)
      row.mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
    addresses.push_back(row);
  }
  freeifaddrs(list);
  return MakeAddressTable(addresses);
}

AddressTable MakeAddressTable(const std::vector<UpgradeAddressRow>& addresses) {
  // The table is not truncated: 40 rows are returned whole, while 41 give the error and none.
  if (addresses.size() > static_cast<size_t>(kMaxAddressRows))
    return AddressTable{kAddressTableTooSmall, {}};
  return AddressTable{0, addresses};
}

}  // namespace quorix
