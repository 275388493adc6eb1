/*
 * Turns a failed bind of a UDP port into a sentence for the user. PortTakenText finds the port's
 * row in the kernel's socket table, takes the uid and inode from it, and searches the open files
 * of the processes for that inode. ServiceHolderText sees the result first and its words win;
 * otherwise PortHolderText answers, even for an unknown holder. Nothing is kept between calls, so
 * each one reads /proc afresh.
 */
#include "net/port_holder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "net/owner_place.h"
#include "protocol/bytes.h"

namespace quorix {

namespace {

// Room for some 30,000 sockets; the table is never read past it.
constexpr size_t kMaxTableBytes = 4u << 20;
constexpr int kMaxProcesses = 65536;
constexpr int kMaxFilesEach = 65536;

// Reads byte by byte to the end, since files under /proc report a size of 0. A file that cannot be
// opened gives an empty vector, which FindPortHolder turns into no holder.
std::vector<uint8_t> ReadBounded(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  char c;
  while (bytes.size() < kMaxTableBytes && in.get(c)) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

// The next whitespace-separated field of the line; empty at its end.
std::string_view Field(ByteReader& r, std::span<const uint8_t> all) {
  while (r.has(1) && (all[r.position()] == ' ' || all[r.position()] == '\t')) r.u8();
  const size_t from = r.position();
  // Stops before the newline without taking it, so fields asked for past the end of a short line
  // come back empty instead of running into the next row.
  while (r.has(1) && all[r.position()] != ' ' && all[r.position()] != '\t' &&
         all[r.position()] != '\n') {
    r.u8();
  }
  return {reinterpret_cast<const char*>(all.data()) + from, r.position() - from};
}

std::optional<unsigned long> Number(std::string_view text, int base) {
  // Sixteen hex digits just fill 64 bits, so a longer text is refused before v could overflow.
  if (text.empty() || text.size() > 16) return std::nullopt;
  unsigned long v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : 99;
    if (d >= base) return std::nullopt;
    v = v * static_cast<unsigned long>(base) + static_cast<unsigned long>(d);
  }
  return v;
}

std::optional<int> PidWithSocket(const std::string& procRoot, unsigned long inode) {
  const std::string want = "socket:[" + std::to_string(inode) + "]";
  DIR* proc = opendir(procRoot.c_str());
  if (!proc) return std::nullopt;
  std::optional<int> found;
  int seen = 0;
  while (dirent* e = readdir(proc)) {
    if (++seen > kMaxProcesses || found) break;
    auto pid = Number(e->d_name, 10);
    // Drops names such as "net" or ".", which are no pid; the upper limit keeps the later cast to
    // int in range.
    if (!pid || *pid == 0 || *pid > 0x3fffffff) continue;
    const std::string fds = procRoot + "/" + e->d_name + "/fd";
    DIR* dir = opendir(fds.c_str());  // another user's: readable by root only
    if (!dir) continue;
    int files = 0;
    while (dirent* f = readdir(dir)) {
      if (++files > kMaxFilesEach) break;
      char target[64];
      ssize_t n = readlink((fds + "/" + f->d_name).c_str(), target, sizeof target);
      // readlink adds no terminating zero, so n bounds the compare. A target cut at 64 bytes
      // cannot match, as want has at most 29 characters.
      if (n > 0 && std::string_view(target, static_cast<size_t>(n)) == want) {
        found = static_cast<int>(*pid);
        // Leaves the file loop only; the outer loop stops at its next entry, after this directory
        // is closed.
        break;
      }
    }
    closedir(dir);
  }
  closedir(proc);
  return found;
}

}  // namespace

std::optional<PortHolder> FindPortHolder(uint16_t port, const std::string& procRoot) {
  const std::vector<uint8_t> table = ReadBounded(procRoot + "/net/udp");
  ByteReader r(table);
  bool header = true;
  while (r.has(1)) {
    const size_t start = r.position();
    std::string_view fields[10];
    for (std::string_view& f : fields) f = Field(r, table);
    while (r.has(1) && r.u8() != '\n') {
    }
    if (header || r.position() == start) {
      header = false;
      continue;
    }
    // "sl: local rem st tx:rx tr:when retrnsmt uid timeout inode", addresses as HEX:PORT.
    const std::string_view local = fields[1];
    const size_t colon = local.find(':');
    if (colon == std::string_view::npos) continue;
    // For "0100007F:0035" the part after the colon is 0035, read in base 16 as port 53.
    auto bound = Number(local.substr(colon + 1), 16);
    auto uid = Number(fields[7], 10);
    auto inode = Number(fields[9], 10);
    if (!bound || *bound != port || !uid || !inode || *uid > 0xffffffffu) continue;
    PortHolder holder;
    holder.uid = static_cast<unsigned>(*uid);
    // The pid stays empty when the holder's fd folder cannot be read; the uid from the table still
    // stands.
    holder.pid = PidWithSocket(procRoot, *inode);
    return holder;
  }
  return std::nullopt;
}

std::string PortHolderText(const std::optional<PortHolder>& holder, unsigned ownUid) {
  if (!holder) return "the switch ports of this PC are held by another program";
  std::string text = "the switch ports of this PC are held by ";
  if (holder->uid == ownUid) {
    text += "another program";
    if (holder->pid) text += " (pid " + std::to_string(*holder->pid) + ")";
    return text;
  }
  text += "another user's program (uid " + std::to_string(holder->uid);
  if (holder->pid) text += ", pid " + std::to_string(*holder->pid);
  return text + ")";
}

std::optional<std::string> ServiceHolderText(const std::optional<PortHolder>& holder,
                                             unsigned ownUid, const std::string& systemDir) {
  struct stat st {};
  if (!holder || holder->uid == ownUid || stat(systemDir.c_str(), &st) != 0) return std::nullopt;
  // The folder's owner stands for the service's user. A folder owned by root names no such user,
  // so a root program on the port is not taken for the service.
  if (st.st_uid == 0 || st.st_uid != holder->uid) return std::nullopt;
  // A member meets it between its ports and its socket, while it starts.
  if (InFolderGroup(systemDir))
    return "the switch ports of this PC are held by the quorix-serve service, which takes no "
           "clients yet; try again in a moment";
  return NotInGroupText(systemDir);
}

std::string PortTakenText(uint16_t port) {
  const std::optional<PortHolder> holder = FindPortHolder(port);
  const unsigned uid = geteuid();
  if (auto text = ServiceHolderText(holder, uid, OwnerPlaceBasesFromEnvironment().systemDir))
    return *text;
  return PortHolderText(holder, uid);
}

}  // namespace quorix
