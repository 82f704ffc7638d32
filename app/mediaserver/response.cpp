#include "app/mediaserver/response.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/mediaserver/folder_listing.h"
#include "app/mediaserver/http_date.h"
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

ResponsePlan Bare(int status, std::string failure = {}, std::string_view extra_headers = {}) {
  ResponsePlan plan;
  plan.status = status;
  plan.head = BareResponse(status, extra_headers);
  plan.failure = std::move(failure);
  return plan;
}

bool AllDigits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

ResponsePlan ServeFolder(const std::string& path, std::string_view target, bool with_body) {
  const std::string page = RenderListing(kServerName, target, ReadFolder(path));
  ResponsePlan plan;
  plan.status = 200;
  plan.head = "HTTP/1.0 200 OK\r\n";
  AppendHeader(plan.head, "Date", kFixedDate);
  AppendHeader(plan.head, "Content-Type", "text/html; charset=utf-8");
  AppendHeader(plan.head, "Content-Length", std::to_string(page.size()));
  AppendHeader(plan.head, "Connection", "close");
  plan.head += "\r\n";
  if (with_body) plan.head += page;
  return plan;
}

ResponsePlan ServeFile(const CRequest& request, const std::string& path, const MimeTypes& mime_types,
                       bool with_body) {
  platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file) return Bare(503, "open " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Bare(503, "stat " + path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Bare(503, path + " is not a regular file");
  const auto size = static_cast<std::int64_t>(info.st_size);

  if (const std::string* since = request.Header("if-modified-since")) {
    const std::optional<std::int64_t> date = ParseHttpDate(*since);
    if (date && static_cast<std::int64_t>(info.st_mtim.tv_sec) <= *date) return Bare(304);
  }

  const RangeStart start = ParseRangeStart(request.Header("range"));
  if (start.value > 0 && start.value >= size) {
    return Bare(416, {}, "Content-Range: bytes */" + std::to_string(size) + "\r\n");
  }
  const std::string start_text =
      AllDigits(start.text) ? start.text : std::to_string(start.value);

  ResponsePlan plan;
  plan.status = 200;
  plan.head = StatusLine(200) + "\r\n";
  AppendHeader(plan.head, "Date", kFixedDate);
  if (const auto type = mime_types.ForFileName(path)) AppendHeader(plan.head, "Content-Type", *type);
  AppendHeader(plan.head, "Accept-Ranges", "bytes");
  AppendHeader(plan.head, "Content-Length", std::to_string(size - start.value));
  AppendHeader(plan.head, "Content-Range",
               start_text + "-" + std::to_string(size - 1) + "/" + std::to_string(size));
  AppendHeader(plan.head, "Connection", "close");
  plan.head += "\r\n";
  if (with_body) {
    plan.file = std::move(file);
    plan.file_offset = static_cast<std::uint64_t>(start.value);
    plan.file_length = static_cast<std::uint64_t>(size - start.value);
  }
  return plan;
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

RangeStart ParseRangeStart(const std::string* range_header) {
  RangeStart start{"0", 0};
  if (range_header != nullptr) {
    const std::size_t equals = range_header->find('=');
    if (equals != std::string::npos) {
      const std::string_view after = std::string_view(*range_header).substr(equals + 1);
      if (!after.empty()) start.text = std::string(after.substr(0, after.find('-')));
    }
  }
  start.value = LeadingDecimal64(start.text);
  return start;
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
  if (request.content_length == 0 && method == "GET") {
  } else if (request.content_length == 0 && method == "HEAD") {
    with_body = false;
  } else if (request.content_length > 0 && method == "POST") {
    script = true;
  } else {
    return Bare(501);
  }

  const std::string& target = request.has_version ? media.file : request.target;
  const MappedTarget mapped = MapTarget(media.root, target);
  if (mapped.status != 0) return Bare(mapped.status);
  // No file type counts as a script here; a script request for a folder would
  // have started a process and is refused instead.
  if (script) return Bare(mapped.is_folder ? 403 : 400);
  if (mapped.hidden) return Bare(403);
  if (mapped.is_folder) return ServeFolder(mapped.path, target, with_body);
  return ServeFile(request, mapped.path, mime_types, with_body);
}

}  // namespace mediaserver
