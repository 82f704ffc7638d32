/*
 * Turns one parsed request into a ResponsePlan. Dispatch maps parse refusals and unsupported
 * methods to bare error answers. It then serves the chosen file for a request line with a version,
 * or otherwise a path mapped below the media root through ServePath. ServeFile opens the file,
 * answers If-Modified-Since and Range, and builds the head; the plan keeps the open file only when
 * a body is to be sent. Every bare answer goes through Bare, which carries a failure text for the
 * log when there is one.
 */
#include "app/mediaserver/response.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/mediaserver/http_date.h"
#include "app/mediaserver/media_files.h"
#include "app/mediaserver/target_mapping.h"

namespace mediaserver {
namespace {

std::string_view Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Request Entity Too Large";
    case 416: return "Requested Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// The cast to unsigned char keeps bytes above 127 valid for toupper, so methods compare without
// regard to case.
std::string ToUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

void AppendHeader(std::string& head, std::string_view name, std::string_view value) {
  head += name;
  head += ": ";
  head += value;
  head += "\r\n";
}

// The plan's file stays closed, so the connection finishes right after the head.
ResponsePlan Bare(int status, std::string failure = {}, std::string_view extra_headers = {}) {
  ResponsePlan plan;
  plan.status = status;
  plan.head = BareResponse(status, extra_headers);
  plan.failure = std::move(failure);
  return plan;
}

ResponsePlan ServeFile(const CRequest& request, const std::string& path, const MimeTypes& mime_types,
                       bool with_body) {
  platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file) {
    // Only ENOENT counts as not found; any other failure to open, including a link refused by
    // O_NOFOLLOW, answers 503.
    const int status = errno == ENOENT ? 404 : 503;
    return Bare(status, "open " + path + ": " + std::strerror(errno));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Bare(503, "stat " + path + ": " + std::strerror(errno));
  // The checks use the descriptor already opened, so the object tested is the one sent.
  if (!S_ISREG(info.st_mode)) return Bare(503, path + " is not a regular file");
  const auto size = static_cast<std::int64_t>(info.st_size);

  if (const std::string* since = request.Header("if-modified-since")) {
    const std::optional<std::int64_t> date = ParseHttpDate(*since);
    // A file not changed after the given date gets 304 before Range is looked at; an unparsable
    // date is ignored.
    if (date && static_cast<std::int64_t>(info.st_mtim.tv_sec) <= *date) return Bare(304);
  }

  const FileRange range = ResolveRange(request.Header("range"), size);
  if (!range.satisfiable) return Bare(416, {}, "Content-Range: " + ContentRangeValue(range, size) + "\r\n");

  ResponsePlan plan;
  plan.status = 200;
  // StatusLine(200) is the 206 line, so even a whole-file answer carries Content-Range: a
  // 1000-byte file with no Range gets Content-Length 1000 and bytes 0-999/1000.
  plan.head = StatusLine(200) + "\r\n";
  AppendHeader(plan.head, "Date", kFixedDate);
  if (const auto type = mime_types.ForFileName(path)) AppendHeader(plan.head, "Content-Type", *type);
  AppendHeader(plan.head, "Accept-Ranges", "bytes");
  AppendHeader(plan.head, "Content-Length", std::to_string(range.length));
  AppendHeader(plan.head, "Content-Range", ContentRangeValue(range, size));
  AppendHeader(plan.head, "Connection", "close");
  plan.head += "\r\n";
  // A HEAD answer has the same head, Content-Length included, but no file in the plan.
  if (with_body) {
    plan.file = std::move(file);
    plan.file_offset = static_cast<std::uint64_t>(range.first);
    plan.file_length = static_cast<std::uint64_t>(range.length);
  }
  return plan;
}

// The chosen file, for a request line with a version.
ResponsePlan ServeChosenFile(const CRequest& request, const MediaSelection& media, const MimeTypes& mime_types,
                             bool with_body) {
  // A resolved path set when the file was chosen is opened as it is, without MapTarget's check
  // against the root.
  if (!media.resolved_path.empty()) return ServeFile(request, media.resolved_path, mime_types, with_body);
  const MappedTarget mapped = MapTarget(media.root, media.file);
  if (mapped.status != 0) return Bare(mapped.status);
  if (mapped.is_folder) return Bare(404, media.root + media.file + " is a folder");
  return ServeFile(request, mapped.path, mime_types, with_body);
}

// A path below the media root, for a request line without a version.
ResponsePlan ServePath(const CRequest& request, bool script, const MediaSelection& media,
                       const MimeTypes& mime_types, bool with_body) {
  // The chosen file by its own name: served as resolved when it was chosen,
  // even when it is a link to a file outside the folder.
  const std::optional<std::string> named = NormalizePath(media.root + request.target);
  // named is tested first so that two failed normalizations, both empty optionals, do not count as
  // the chosen file.
  if (!script && named && named == NormalizePath(media.root + media.file)) {
    return ServeChosenFile(request, media, mime_types, with_body);
  }
  const MappedTarget mapped = MapTarget(media.root, request.target);
  if (mapped.status != 0) return Bare(mapped.status);
  // No file type counts as a script here; a script request for a folder would
  // have started a process and is refused instead.
  if (script) return Bare(mapped.is_folder ? 403 : 400);
  if (mapped.is_folder) return Bare(404, request.target + ": folders are not listed");
  // The chosen file passes even when its name is not a media file name.
  const bool chosen = !media.resolved_path.empty() && mapped.path == media.resolved_path;
  if (!chosen && !IsMediaFileName(mapped.path)) return Bare(404, request.target + ": not a media file");
  // Because this comes after the media check, a hidden non-media file gets 404 and a hidden media
  // file gets 403.
  if (mapped.hidden) return Bare(403);
  return ServeFile(request, mapped.path, mime_types, with_body);
}

}  // namespace

std::string StatusLine(int status) {
  if (status == 200) return std::string(kFileStatusLine);
  return "HTTP/1.0 " + std::to_string(status) + " " + std::string(Reason(status));
}

std::string BareResponse(int status, std::string_view extra_headers) {
  std::string head = StatusLine(status) + "\r\n";
  AppendHeader(head, "Date", kFixedDate);
  head += extra_headers;
  head += "\r\n";
  return head;
}

// With a 1000-byte file: bytes=-300 gives first 700 and length 300; bytes=-5000 gives the whole
// file; bytes=200-499 gives first 200 and length 800; bytes=1000- cannot be satisfied.
FileRange ResolveRange(const std::string* range_header, std::int64_t file_size) {
  FileRange range;
  range.length = file_size;
  if (range_header == nullptr) return range;
  const std::size_t equals = range_header->find('=');
  if (equals == std::string::npos) return range;
  const std::string_view spec = std::string_view(*range_header).substr(equals + 1);
  const std::size_t dash = spec.find('-');
  const std::string_view start_text = spec.substr(0, dash);
  // A blank start before the dash selects the suffix form; with no dash at all, the whole spec is
  // read as a start.
  if (dash != std::string_view::npos && start_text.find_first_not_of(" \t") == std::string_view::npos) {
    // "bytes=-N": the last N bytes.
    const std::int64_t suffix = LeadingDecimal64(spec.substr(dash + 1));
    if (suffix <= 0) {
      range.satisfiable = false;
      return range;
    }
    range.first = suffix >= file_size ? 0 : file_size - suffix;
  } else {
    range.first = std::max<std::int64_t>(LeadingDecimal64(start_text), 0);
    if (range.first > 0 && range.first >= file_size) {
      range.satisfiable = false;
      return range;
    }
  }
  range.length = file_size - range.first;
  return range;
}

std::string ContentRangeValue(const FileRange& range, std::int64_t file_size) {
  if (!range.satisfiable || file_size <= 0) return "bytes */" + std::to_string(file_size);
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(file_size - 1) + "/" +
         std::to_string(file_size);
}

ResponsePlan Dispatch(const ParseOutcome& outcome, const MediaSelection& media, const MimeTypes& mime_types) {
  switch (outcome.refusal) {
    case ParseRefusal::kNone: break;
    case ParseRefusal::kHeadTooLarge: return Bare(431, "request head too large");
    case ParseRefusal::kBodyTooLarge: return Bare(413, "request body too large");
    case ParseRefusal::kBadContentLength: return Bare(400, "negative Content-Length");
  }
  const CRequest& request = outcome.request;
  const std::string method = ToUpper(request.method);
  bool script = request.script;
  bool with_body = true;
  // GET and HEAD must carry no body and POST must carry one; anything else, a GET with a body for
  // instance, answers 501.
  if (request.content_length == 0 && method == "GET") {
  } else if (request.content_length == 0 && method == "HEAD") {
    with_body = false;
  } else if (request.content_length > 0 && method == "POST") {
    script = true;
  } else {
    return Bare(501);
  }

  if (media.root.empty()) return Bare(400, "no media file chosen");
  if (request.has_version) {
    // With a version, a script request, a POST included, is refused rather than served the chosen
    // file.
    if (script) return Bare(400);
    return ServeChosenFile(request, media, mime_types, with_body);
  }
  return ServePath(request, script, media, mime_types, with_body);
}

}  // namespace mediaserver
