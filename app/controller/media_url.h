// The URL the receiver fetches the chosen media file from:
// "http://" + this PC's address + ":" + media server port + "/" + file name,
// the name percent-encoded as UTF-8 so that spaces and other characters
// survive the trip (the media server decodes the request target).
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Longest media URL, in bytes.
inline constexpr std::size_t kMaxMediaUrlBytes = 1023;

// Every byte outside the unreserved set (letters, digits, "-", ".", "_",
// "~") as "%XX" with upper-case hex digits.
std::string PercentEncode(std::string_view bytes);

// The URL, cut to kMaxMediaUrlBytes at a whole character or escape.
std::string BuildMediaUrl(std::string_view local_address, std::string_view port_text, std::string_view file_name);

}  // namespace vantrel
