// The chunked transfer decoder: fed in two arbitrary pieces, it must never read
// out of bounds, never grow the body past its limit, and give the same result
// as when fed the whole input at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/services/http/http_parse.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel::services;
  if (size < 1) return 0;
  constexpr int64_t kLimit = 1 << 16;
  const std::string wire(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t split = wire.empty() ? 0 : data[0] % (wire.size() + 1);

  std::string whole_buffer = wire;
  std::string whole_body;
  const ChunkStep whole = DecodeChunks(whole_buffer, whole_body, kLimit);

  std::string buffer = wire.substr(0, split);
  std::string body;
  ChunkStep step = DecodeChunks(buffer, body, kLimit);
  if (step == ChunkStep::kNeedMore) {
    buffer += wire.substr(split);
    step = DecodeChunks(buffer, body, kLimit);
  } else if (step != whole) {
    std::abort();
  }
  if (static_cast<int64_t>(body.size()) > kLimit) std::abort();
  if (step == ChunkStep::kDone && (whole != ChunkStep::kDone || body != whole_body)) std::abort();
  return 0;
}
