// libFuzzer target: the framing and meaning of receiver messages on the
// reverse event channel and the mirroring event port.
//
// The first input byte picks where the rest is cut into receives, so split and
// joined messages are explored; the framer must never keep more than its
// bound, never lose or invent bytes, and the substring rules must agree with
// a direct search.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "sender/core/socket_io.h"
#include "sender/push/quenta_messages.h"

namespace {
constexpr std::string_view kUrlId = "0123ABCD-4567-89ab-CDEF-0123456789AB";

void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 64;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  tarnels::MessageFramer framer(tarnels::push::kMaxMessageBytes);
  std::vector<std::string> messages;
  std::size_t framed_bytes = 0;
  for (std::size_t offset = 0; offset < input.size(); offset += step) {
    const std::size_t before = messages.size();
    framer.Append(input.substr(offset, step), messages);
    Check(framer.Buffered() <= tarnels::push::kMaxMessageBytes + step);
    for (std::size_t i = before; i < messages.size(); ++i) {
      framed_bytes += messages[i].size();
      Check(!messages[i].empty());
    }
  }
  const std::string rest = framer.TakeRemainder();
  Check(framed_bytes + rest.size() <= input.size());
  if (!rest.empty()) messages.push_back(rest);

  for (const std::string& message : messages) {
    const auto meaning = tarnels::push::ClassifyReverseMessage(message, kUrlId);
    Check(meaning.heartbeat == (message.find("heartbat") != std::string::npos));
    Check(meaning.codes.size() <= 7);
    if (!meaning.event_for_current_url) Check(meaning.codes.empty());
    (void)tarnels::push::IsOccupyMessage(message);
    if (auto length = tarnels::ContentLength(message, tarnels::push::kMaxMessageBytes))
      Check(*length <= tarnels::push::kMaxMessageBytes);
  }
  return 0;
}
