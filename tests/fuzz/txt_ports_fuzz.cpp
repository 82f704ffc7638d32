// libFuzzer target for the TXT walk of discovery replies (peer input).
// Build and run, from the repository root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//     tests/fuzz/txt_ports_fuzz.cpp sender/discovery/txt_ports.cpp sender/api/session_state.cpp \
//     -o /tmp/txt_ports_fuzz && /tmp/txt_ports_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sender/discovery/txt_ports.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so any read past the record's end is caught.
  const std::vector<unsigned char> record(data, data + size);
  const tarnels::discovery::ReceiverPorts ports = tarnels::discovery::ParsePorts(record);
  // Ports are digit runs: never negative.
  if (ports.raop < 0 || ports.airplay < 0 || ports.quenta < 0 || ports.mirror < 0) __builtin_trap();
  return 0;
}
