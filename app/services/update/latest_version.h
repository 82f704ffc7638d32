// The content of the server's "pclatest.ini": the latest version on its first
// line, optionally followed by lines that describe the installer so that a
// download can be checked before it is run:
//   3.2.0.1
//   size=1234567
//   sha256=<64 hex digits>      (or md5=<32 hex digits>)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::services {

struct LatestVersionInfo {
  std::string version;                   // first line, trimmed
  std::optional<int64_t> installer_size;  // "size=" in bytes
  std::string sha256_hex;                // lower case, empty when not listed
  std::string md5_hex;                   // lower case, empty when not listed
};

LatestVersionInfo ParseLatestVersion(std::string_view text);

}  // namespace vantrel::services
