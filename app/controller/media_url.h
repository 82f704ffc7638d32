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

// The URL, cut to kMaxMediaUrlBytes at a whole character or escape. The
// name is encoded as the media server's own links are (every byte but
// letters, digits, "-", ".", "_", "~" as "%XX").
std::string BuildMediaUrl(std::string_view local_address, std::string_view port_text, std::string_view file_name);

}  // namespace vantrel
