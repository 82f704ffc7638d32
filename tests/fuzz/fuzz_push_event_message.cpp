// libFuzzer target: what receiver messages on the reverse event channel and
// the mirroring event port say, examined as they arrive.
//
// The first input byte picks where the rest is cut into receives. However the
// stream is cut, the same heartbeats, take-overs and playback codes must be
// found as when it arrives whole, and a message that never ends must stay
// bounded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sender/push/event_scanner.h"

namespace {
constexpr std::string_view kUrlId = "0123ABCD-4567-89ab-CDEF-0123456789AB";

void Check(bool condition) {
  if (!condition) std::abort();
}

void Add(tarnels::push::EventScanner::Findings& total, const tarnels::push::EventScanner::Findings& found) {
  total.heartbeats += found.heartbeats;
  total.occupy_words += found.occupy_words;
  total.occupy_requests += found.occupy_requests;
  total.codes.insert(total.codes.end(), found.codes.begin(), found.codes.end());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 64;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  // Limits beyond the input, so that nothing is cut and both ways must agree.
  const std::size_t limit = input.size() + 64;

  tarnels::push::EventScanner whole_scanner(limit);
  tarnels::push::EventScanner::Findings whole;
  Add(whole, whole_scanner.Append(input, kUrlId));

  tarnels::push::EventScanner piece_scanner(limit);
  tarnels::push::EventScanner::Findings pieces;
  for (std::size_t offset = 0; offset < input.size(); offset += step)
    Add(pieces, piece_scanner.Append(input.substr(offset, step), kUrlId));

  Check(whole.heartbeats == pieces.heartbeats);
  Check(whole.occupy_words == pieces.occupy_words);
  Check(whole.occupy_requests == pieces.occupy_requests);
  Check(whole.codes.size() == pieces.codes.size());

  // A small limit: the stream is still examined, and nothing fails.
  tarnels::push::EventScanner small(256);
  for (std::size_t offset = 0; offset < input.size(); offset += step)
    (void)small.Append(input.substr(offset, step), kUrlId);
  return 0;
}
