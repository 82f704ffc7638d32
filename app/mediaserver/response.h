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
  // The chosen file with every symbolic link resolved, fixed when it was
  // chosen (a link to a file on a NAS mount serves that file). Empty when it
  // could not be resolved; requests then map root + file.
  std::string resolved_path = {};
};

struct ResponsePlan {
  int status = 0;
  std::string head;             // status line, headers, empty line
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

// The part of a file that a "Range" header asks for, as the server answers it.
// "bytes=N-..." starts at N (the leading decimal number of the text between
// the first "=" and the next "-"; 0 when there is none) and runs to the end
// of the file: the end of a range is not used. "bytes=-N" asks for the last N
// bytes (the whole file when it is shorter). No header, or one without "=",
// asks for the whole file. A start at or beyond the end, or a suffix of 0
// bytes, cannot be satisfied.
struct FileRange {
  bool satisfiable = true;
  std::int64_t first = 0;
  std::int64_t length = 0;  // bytes from first to the end of the file
};
FileRange ResolveRange(const std::string* range_header, std::int64_t file_size);

// "bytes FIRST-LAST/SIZE" for a satisfiable range of a non-empty file, else
// "bytes */SIZE".
std::string ContentRangeValue(const FileRange& range, std::int64_t file_size);

// Answers one request. A request line with a version is served the chosen
// file, whatever path it names. A request line without one names a path
// below the media root: it is served only when it is the chosen file or a
// media file (media_files.h); folders are not listed.
ResponsePlan Dispatch(const ParseOutcome& outcome, const MediaSelection& media, const MimeTypes& mime_types);

}  // namespace mediaserver
