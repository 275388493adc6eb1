// Faults on purpose. CI runs it first under the options of each sanitizer run
// and of the fuzz step, and stops when it does NOT fail: a report that lets its
// process go on, or that leaves no trace, would let the runs that follow pass
// over real faults. As a fuzz target it overflows a signed int; as a program,
// argv[1] chooses: "overflow", "heap" (a read past a heap block) or "race".
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>

namespace {

int Overflow(int step) {
  volatile int value = INT_MAX;
  return value + step;
}

int ReadPastTheEnd() {
  auto block = std::make_unique<int[]>(4);
  volatile int at = 4;
  return block[at];
}

int Race() {
  int shared = 0;
  std::thread other([&] { shared = 1; });
  shared = 2;
  other.join();
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)data;
  return Overflow(size > 0 ? 1 : 2) == 0 ? 1 : 0;
}

#ifdef QUORIX_CANARY_MAIN
// Exits 0 when the fault went by unstopped.
int main(int argc, char** argv) {
  const char* fault = argc > 1 ? argv[1] : "overflow";
  volatile int result = std::strcmp(fault, "heap") == 0   ? ReadPastTheEnd()
                        : std::strcmp(fault, "race") == 0 ? Race()
                                                          : Overflow(1);
  (void)result;
  return 0;
}
#endif
