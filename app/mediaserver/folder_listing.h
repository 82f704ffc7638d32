// The page that answers a request for a folder inside the media root.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mediaserver {

struct ListingEntry {
  std::string name;
  bool is_folder = false;
  std::uint64_t size_bytes = 0;
  std::int64_t modified_seconds = 0;  // last change, seconds since 1970 (UTC)
};

// The visible entries of a folder (".", ".." and names starting with "." left
// out), sorted by name. An unreadable folder gives no entries.
std::vector<ListingEntry> ReadFolder(const std::string& folder_path);

// Size column: "  Folder", "   &gt; 4GB" above 32 bits, "%7dK" above 1023 bytes,
// else "    &lt; 1K".
std::string SizeText(const ListingEntry& entry);

// Escapes &, <, >, " and ' for HTML text and attributes.
std::string HtmlEscape(std::string_view text);

// Percent-encodes every byte of a path part except unreserved characters, so
// that names with spaces, "#", "?" or "%" make working links.
std::string UrlEncodePart(std::string_view text);

// The HTML page for a folder: its address "http://" + server_name + target
// (with a "/" appended when missing) as the heading, and one line per entry
// with a link, the last-change time, the name and the size text. Ends in CR LF.
std::string RenderListing(std::string_view server_name, std::string_view target,
                          const std::vector<ListingEntry>& entries);

}  // namespace mediaserver
