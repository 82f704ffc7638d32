// Splitting a service URL and resolving its host.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::services {

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string path;  // without its leading "/" or "?"
  int port = 80;     // 0 when the URL names a port outside 1..65535
};

// One left-to-right scan: the token before the first ":" is the scheme, the
// next token ended by ":", "/" or "?" the host, a following all-digit token
// the port, the rest the path.
UrlParts ParseUrl(std::string_view url);

// The first IPv4 address of `host` as dotted text, or empty text.
std::string ResolveHostAddress(const std::string& host);

}  // namespace vantrel::services
