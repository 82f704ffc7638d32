// Dispatch: turns one parsed request into the response to send.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/mediaserver/mime_types.h"
#include "app/mediaserver/request.h"
#include "platform/unique_fd.h"

namespace mediaserver {

// The media file chosen in the program: root is its folder (no trailing "/"),
// file is "/" + its name. Both empty until a file is chosen.
struct MediaSelection {
  std::string root;
  std::string file;
};

struct ResponsePlan {
  int status = 0;
  std::string head;             // status line, headers, empty line (and a listing page)
  platform::UniqueFd file;      // open when a file body follows the head
  std::uint64_t file_offset = 0;
  std::uint64_t file_length = 0;
  std::string failure;          // what went wrong, for the log (empty when nothing did)
};

// The fixed "Date" value of every response; the clock is not used.
inline constexpr std::string_view kFixedDate = "2017-08-29 12:00:00";
// Status line of a file answer, whatever part of the file it carries:
// receivers rely on it.
inline constexpr std::string_view kFileStatusLine = "HTTP/1.0 206 Partial Content";
inline constexpr std::string_view kServerName = "vantrel";

// The status line for a code: the file answer's line for 200, else
// "HTTP/1.0 <code> <reason>".
std::string StatusLine(int status);

// A response without body: status line, "Date", the extra header lines, empty line.
std::string BareResponse(int status, std::string_view extra_headers = {});

// Start of the "Range" header: text is "0" without a header or "=", the text
// between the first "=" and the first "-" after it otherwise (empty for
// "bytes=-500"); value is its leading decimal number (0 when there is none).
struct RangeStart {
  std::string text;
  std::int64_t value = 0;
};
RangeStart ParseRangeStart(const std::string* range_header);

// Answers one request: checks the method, maps the target inside the media
// root (the chosen file for requests with a version) and serves the file,
// a folder listing or an error status.
ResponsePlan Dispatch(const ParseOutcome& outcome, const MediaSelection& media, const MimeTypes& mime_types);

}  // namespace mediaserver
