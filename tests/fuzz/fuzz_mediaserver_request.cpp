// libFuzzer target for the media server's request parsing: the request
// parser, the head scanner, percent-decoding, path normalisation and the
// "If-Modified-Since" date parser and the range resolution, with the
// invariants they promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/mediaserver/http_date.h"
#include "app/mediaserver/request.h"
#include "app/mediaserver/response.h"
#include "app/mediaserver/target_mapping.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const mediaserver::ParseLimits limits{.max_head_bytes = 512, .max_body_bytes = 256};

  const mediaserver::ParseOutcome outcome = mediaserver::ParseRequest(bytes, limits);
  const mediaserver::CRequest& request = outcome.request;
  if (outcome.state == mediaserver::ParseState::kComplete && outcome.refusal == mediaserver::ParseRefusal::kNone) {
    Check(static_cast<std::int64_t>(request.body.size()) == request.content_length);
    Check(request.content_length <= limits.max_body_bytes);
  }
  Check(request.body.size() <= static_cast<std::size_t>(limits.max_body_bytes));

  // The scanner, fed in two pieces, agrees with the parser on where the head ends.
  mediaserver::HeadScanner scanner;
  scanner.Feed(bytes.substr(0, size / 2));
  scanner.Feed(bytes.substr(size / 2));
  if (scanner.ended()) {
    const mediaserver::ParseOutcome head = mediaserver::ParseRequest(bytes.substr(0, scanner.head_size()), limits);
    const bool head_ended =
        head.state == mediaserver::ParseState::kBody || head.state == mediaserver::ParseState::kComplete;
    Check(head_ended || head.refusal != mediaserver::ParseRefusal::kNone);
  } else {
    Check(outcome.state == mediaserver::ParseState::kRequestLine || outcome.state == mediaserver::ParseState::kHeaders);
  }

  // Decoded targets never leave the root lexically once normalised.
  const std::string decoded = mediaserver::PercentDecode(bytes);
  Check(decoded.size() <= size);
  if (const auto normalized = mediaserver::NormalizePath("/media/root/" + decoded)) {
    Check(!normalized->empty() && normalized->front() == '/');
    Check(normalized->find("/../") == std::string::npos && normalized->find("/./") == std::string::npos);
    Check(normalized->find("//") == std::string::npos);
    const std::string again = *mediaserver::NormalizePath(*normalized);
    Check(again == *normalized);
  }

  // A satisfiable range lies inside the file and runs to its end.
  const std::string range_header(bytes);
  for (const std::int64_t file_size : {std::int64_t{0}, std::int64_t{1}, std::int64_t{500}, std::int64_t{3} << 30}) {
    const mediaserver::FileRange range = mediaserver::ResolveRange(&range_header, file_size);
    if (range.satisfiable) {
      Check(range.first >= 0 && range.length >= 0 && range.first + range.length == file_size);
      Check(range.first == 0 || range.first < file_size);
    }
    Check(mediaserver::ContentRangeValue(range, file_size).starts_with("bytes "));
  }

  if (const auto seconds = mediaserver::ParseHttpDate(bytes)) {
    Check(*seconds >= mediaserver::CalendarSeconds(1900, 1, 1, 0, 0, 0));
  }
  return 0;
}
