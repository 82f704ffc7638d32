/*
 * Parses the update server's version file line by line. The first line, trimmed, becomes the
 * version. Later lines of the form key=value fill in the installer size and digests, and any other
 * line is ignored.
 */
#include "app/services/update/latest_version.h"

#include <cctype>
#include <vector>

namespace vantrel::services {
namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string LowerHexOrEmpty(std::string_view text, size_t digits) {
  if (text.size() != digits) return {};
  std::string lower;
  for (const char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return lower;
}

}  // namespace

LatestVersionInfo ParseLatestVersion(std::string_view text) {
  LatestVersionInfo info;
  size_t start = 0;
  bool first = true;
  // Because the test is <=, the text after the last newline, even if empty, is read as a line;
  // empty text yields an empty version.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (first) {
      info.version = std::string(line);
      first = false;
      continue;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (key == "size") {
      int64_t size = 0;
      // At most 15 digits keeps size below 10^15, well inside int64; a sign, a space or any other
      // byte rejects the value, and any earlier size stays.
      bool valid = !value.empty() && value.size() <= 15;
      for (const char c : value) {
        if (c < '0' || c > '9') valid = false;
        else size = size * 10 + (c - '0');
      }
      if (valid) info.installer_size = size;
    } else if (key == "sha256") {
      // A later duplicate key replaces the earlier value; a digest of the wrong length or with a
      // non-hex byte leaves the field empty.
      info.sha256_hex = LowerHexOrEmpty(value, 64);
    } else if (key == "md5") {
      info.md5_hex = LowerHexOrEmpty(value, 32);
    }
  }
  return info;
}

}  // namespace vantrel::services
