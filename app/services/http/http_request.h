// The POST request of the services' HTTP client.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::services {

// Appends the whole request text to `out`: request line with `target`, the
// fixed browser-like headers, and for a non-empty body its Content-Length,
// a blank line and the body; every request ends with "\r\n\r\n" (after the
// body, uncounted, when there is one).
void BuildPostRequest(std::string& out, std::string_view body, std::string_view target, std::string_view host);

}  // namespace vantrel::services
