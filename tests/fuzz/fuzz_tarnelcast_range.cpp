// libFuzzer target: the Range header reading of the tarnelcast file server.
// A partial answer must always lie inside the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "tools/tarnelcast/range_file_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  std::uint64_t file_size = 0;
  std::memcpy(&file_size, data, sizeof file_size);
  file_size %= (1ull << 40);
  const std::string_view header(reinterpret_cast<const char*>(data + 8), size - 8);
  const tarnelcast::RangeChoice choice = tarnelcast::ChooseRange(header, file_size);
  if (choice.kind == tarnelcast::RangeKind::kPartial) {
    if (file_size == 0 || choice.range.first > choice.range.last || choice.range.last >= file_size) std::abort();
  }
  return 0;
}
