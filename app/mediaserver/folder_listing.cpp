/*
 * Reads a folder's entries and renders them as an HTML index page. ReadFolder gathers name, folder
 * flag, size and modification time for each visible entry, sorted by name; RenderListing writes
 * one line per entry with a UTC time, a size column and a link built from the percent-encoded
 * folder path and name.
 */
#include "app/mediaserver/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <memory>

namespace mediaserver {
namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

std::string TimeText(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&time, &utc) == nullptr) return "-";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &utc);
  return text;
}

}  // namespace

std::vector<ListingEntry> ReadFolder(const std::string& folder_path) {
  std::vector<ListingEntry> entries;
  std::unique_ptr<DIR, FolderCloser> folder(::opendir(folder_path.c_str()));
  if (!folder) return entries;
  while (const dirent* item = ::readdir(folder.get())) {
    const std::string name = item->d_name;
    // Names starting with a dot are skipped, which also drops "." and ".."; entries whose stat
    // fails are left out.
    if (name.empty() || name.front() == '.') continue;
    struct stat info {};
    // Flags 0 follow symbolic links, so a link is listed with its target's type and size.
    if (::fstatat(::dirfd(folder.get()), item->d_name, &info, 0) != 0) continue;
    entries.push_back({name, S_ISDIR(info.st_mode), static_cast<std::uint64_t>(info.st_size),
                       static_cast<std::int64_t>(info.st_mtim.tv_sec)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const ListingEntry& a, const ListingEntry& b) { return a.name < b.name; });
  return entries;
}

std::string SizeText(const ListingEntry& entry) {
  if (entry.is_folder) return "  Folder";
  // The size column enters the page unescaped, so these texts already carry HTML entities.
  if (entry.size_bytes > 0xFFFFFFFFull) return "   &gt; 4GB";
  if (entry.size_bytes > 1023) {
    char text[32];
    // Whole kilobytes rounded down and right-aligned to 7 digits: 1536 bytes gives "      1K", and
    // sizes from 0 to 1023 fall through to "< 1K".
    std::snprintf(text, sizeof text, "%7" PRIu64 "K", entry.size_bytes / 1024);
    return text;
  }
  return "    &lt; 1K";
}

std::string HtmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

std::string UrlEncodePart(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Only the RFC 3986 unreserved characters pass unchanged; every other byte, including each
    // byte of a multi-byte UTF-8 character, becomes %XX, so a space becomes %20.
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                            byte == '~';
    if (unreserved) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 15];
    }
  }
  return encoded;
}

std::string RenderListing(std::string_view server_name, std::string_view target,
                          const std::vector<ListingEntry>& entries) {
  std::string folder_target(target);
  // Example: target "/music" becomes "/music/"; the loop encodes the empty part before the first
  // slash, then "music", giving link_base "/music/", so an entry "a b.mp3" links to
  // "/music/a%20b.mp3".
  if (folder_target.empty() || folder_target.back() != '/') folder_target += '/';
  // Links keep the folder's own path; each "/"-separated part is encoded.
  std::string link_base;
  std::size_t start = 0;
  while (start < folder_target.size()) {
    const std::size_t slash = folder_target.find('/', start);
    link_base += UrlEncodePart(folder_target.substr(start, slash - start));
    link_base += '/';
    start = slash + 1;
  }
  // The title and heading show the path as received, not percent-encoded, and it is HTML-escaped
  // where it enters the page.
  const std::string address = "http://" + std::string(server_name) + folder_target;

  std::string page;
  page += "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\"><title>";
  page += HtmlEscape(address);
  page += "</title></head>\r\n<body><h1>";
  page += HtmlEscape(address);
  page += "</h1>\r\n<pre>\r\n";
  for (const ListingEntry& entry : entries) {
    std::string link = link_base + UrlEncodePart(entry.name);
    if (entry.is_folder) link += '/';
    page += TimeText(entry.modified_seconds);
    page += "  ";
    page += SizeText(entry);
    page += "  <a href=\"";
    page += HtmlEscape(link);
    page += "\">";
    page += HtmlEscape(entry.name);
    page += "</a>\r\n";
  }
  page += "</pre>\r\n</body></html>\r\n";
  return page;
}

}  // namespace mediaserver
