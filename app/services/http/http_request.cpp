/*
 * Builds the text of a POST request by appending to the caller's string, so anything already in
 * out stays in front of it.
 */
#include "app/services/http/http_request.h"

namespace vantrel::services {

void BuildPostRequest(std::string& out, std::string_view body, std::string_view target, std::string_view host) {
  // Method, version and header set are fixed; only target, host and body vary between requests.
  out.append("POST").append(" ").append(target).append(" HTTP/1.1\r\n");
  out.append("Host: ").append(host).append("\r\n");
  out.append("Connection: keep-alive\r\n");
  out.append("Upgrade-Insecure-Requests: 1\r\n");
  out.append(
      "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/59.0.3071.109 Safari/537.36\r\n");
  out.append("Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8\r\n");
  out.append("Accept-Encoding: gzip, deflate\r\n");
  out.append("Accept-Language: zh-CN,zh;q=0.8\r\n");
  if (!body.empty()) {
    // For a 5-byte body this writes Content-Length: 5, counting only the body and not the CRLF
    // pairs appended after it.
    out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n").append(body);
  }
  out.append("\r\n\r\n");
}

}  // namespace vantrel::services
