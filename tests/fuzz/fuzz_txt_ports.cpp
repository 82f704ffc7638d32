// libFuzzer target for the TXT walk of discovery replies (peer input).
// Built and run by scripts/fuzz.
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
