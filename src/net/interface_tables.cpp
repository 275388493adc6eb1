/*
 * Reads the tables from getifaddrs, which lists an interface once per address family, and from
 * if_nameindex, which gives the names. Each reader keeps the family it needs: AF_PACKET entries
 * for MACs, AF_INET entries for IPv4 addresses. The interface index ties the rows together. Every
 * reader takes its own snapshot, so an interface that changes between calls can appear in one
 * table and not in another.
 */
#include "net/interface_tables.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace quorix {

namespace {

// Owns one getifaddrs list and frees it at scope end, whichever return is taken; list is null when
// the read failed.
struct IfAddrs {
  ifaddrs* list = nullptr;
  IfAddrs() {
    if (getifaddrs(&list) != 0) list = nullptr;
  }
  ~IfAddrs() {
    if (list) freeifaddrs(list);
  }
};

bool IsLoopback(const ifaddrs* entry) {
  return (entry->ifa_flags & IFF_LOOPBACK) != 0;
}

// eth0:1 -> eth0
std::string DeviceName(const char* label) {
  std::string name = label ? label : "";
  size_t colon = name.find(':');
  if (colon != std::string::npos) name.resize(colon);
  return name;
}

}  // namespace

std::optional<std::vector<AdapterRow>> SystemInterfaceTables::ReadAdapters() {
  IfAddrs all;
  if (!all.list) return std::nullopt;
  std::vector<AdapterRow> rows;
  for (const ifaddrs* e = all.list; e; e = e->ifa_next) {
    if (!e->ifa_addr || e->ifa_addr->sa_family != AF_PACKET || IsLoopback(e)) continue;
    const auto* ll = reinterpret_cast<const sockaddr_ll*>(e->ifa_addr);
    AdapterRow row;
    row.index = static_cast<uint32_t>(ll->sll_ifindex);
    // A hardware address longer than six bytes is cut, and a shorter one leaves the remaining
    // bytes zero.
    size_t n = ll->sll_halen < row.mac.size() ? ll->sll_halen : row.mac.size();
    std::memcpy(row.mac.data(), ll->sll_addr, n);
    rows.push_back(row);
  }
  return rows;
}

std::optional<std::vector<InterfaceRow>> SystemInterfaceTables::ReadInterfaces() {
  struct if_nameindex* names = if_nameindex();
  if (!names) return std::nullopt;
  // Loopback is told by its flags, which getifaddrs carries.
  std::vector<std::string> loopbacks;
  {
    IfAddrs all;
    for (const ifaddrs* e = all.list; e; e = e->ifa_next) {
      if (IsLoopback(e)) loopbacks.push_back(DeviceName(e->ifa_name));
    }
  }
  std::vector<InterfaceRow> rows;
  // The array ends with an entry whose index is 0 and whose name is null.
  for (const struct if_nameindex* n = names; n->if_index != 0 && n->if_name; ++n) {
    std::string name = n->if_name;
    bool loopback = false;
    for (const std::string& l : loopbacks) loopback = loopback || l == name;
    if (!loopback) rows.push_back(InterfaceRow{n->if_index, name});
  }
  if_freenameindex(names);
  return rows;
}

std::optional<std::vector<AddressRow>> SystemInterfaceTables::ReadAddresses() {
  IfAddrs all;
  if (!all.list) return std::nullopt;
  std::vector<AddressRow> rows;
  for (const ifaddrs* e = all.list; e; e = e->ifa_next) {
    if (!e->ifa_addr || e->ifa_addr->sa_family != AF_INET) continue;
    AddressRow row;
    row.address = reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr.s_addr;
    if (e->ifa_netmask) {
      row.mask = reinterpret_cast<const sockaddr_in*>(e->ifa_netmask)->sin_addr.s_addr;
    }
    // The lookup needs the device name, so eth0:1 gets the index of eth0. A name that no longer
    // exists gives 0, which no row from ReadInterfaces carries.
    row.index = if_nametoindex(DeviceName(e->ifa_name).c_str());
    rows.push_back(row);
  }
  return rows;
}

}  // namespace quorix
