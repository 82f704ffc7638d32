/*
 * CHttpResponse reads one response straight from the socket's receive buffer, consuming the bytes
 * it uses. ReadHeaders must run first: it sets the status, headers and content length. ReadBody
 * uses those to choose the chunked or plain reader and to decide on gzip decoding. Every reader
 * loop is bounded by the stop flag and max_passes, and each pass waits up to wait_ms for more
 * data.
 */
#include "app/services/http/http_response.h"

#include "app/services/common/service_log.h"
#include "app/services/http/gunzip.h"

namespace vantrel::services {

bool CHttpResponse::ReadHeaders(const ReadContext& context) {
  std::string& buffer = connection_.ReceiveBuffer();
  size_t block_end = std::string::npos;
  for (int pass = 0;; ++pass) {
    // Tested at the top of each pass, so a set stop flag ends the wait before another receive.
    if (context.Stopped() || pass >= context.limits.max_passes) return false;
    block_end = buffer.find("\r\n\r\n");
    if (block_end != std::string::npos) break;
    if (buffer.size() > context.limits.max_header_bytes) {
      SERVICE_LOG("response header block exceeds %zu bytes", context.limits.max_header_bytes);
      return false;
    }
    if (!connection_.IsConnected()) return false;
    connection_.Receive(context.limits.wait_ms);
  }
  // Refuses a block beyond the limit even after its end was found, which covers one receive
  // bringing an oversized block whole.
  if (block_end > context.limits.max_header_bytes) return false;

  ParsedHeaderBlock parsed = ParseHeaderBlock(std::string_view(buffer).substr(0, block_end));
  // Removes the block and its blank line; body bytes that arrived with the headers stay at the
  // front of the buffer.
  buffer.erase(0, block_end + 4);
  status_code_ = std::move(parsed.status_code);
  reason_ = std::move(parsed.reason);
  headers_ = std::move(parsed.headers);

  const ContentLengthField length = ParseContentLength(Header("Content-Length"), context.limits.max_body_bytes);
  if (length.kind == ContentLengthKind::kInvalid) {
    SERVICE_LOG("response Content-Length [%s] refused", Header("Content-Length").c_str());
    return false;
  }
  // -1 when the header is absent, which makes ReadPlainBody read without a declared length.
  content_length_ = length.value;
  headers_done_ = true;
  return true;
}

bool CHttpResponse::ReadPlainBody(const ReadContext& context) {
  std::string& buffer = connection_.ReceiveBuffer();
  // Bytes that came with the headers count first; then one receive per pass.
  for (int pass = 0; pass <= context.limits.max_passes && !context.Stopped(); ++pass) {
    // Pass 0 uses what is already buffered without receiving. On later passes a Receive returning
    // 0 marks the connection as no longer open.
    const bool open = pass == 0 || connection_.Receive(context.limits.wait_ms) != 0;
    if (!buffer.empty()) {
      if (static_cast<int64_t>(body_.size() + buffer.size()) > context.limits.max_body_bytes) {
        SERVICE_LOG("response body exceeds %lld bytes", static_cast<long long>(context.limits.max_body_bytes));
        return false;
      }
      body_.append(buffer);
      buffer.clear();
    }
    if (content_length_ < 0) {
      // Without a Content-Length, the body counts as complete once it holds a blank line.
      if (body_.find("\r\n\r\n") != std::string::npos) return true;
    } else if (static_cast<int64_t>(body_.size()) >= content_length_) {
      return true;
    }
    if (!open || !connection_.IsConnected()) return true;  // the peer closed: nothing more will come
  }
  return true;
}

bool CHttpResponse::ReadChunkedBody(const ReadContext& context) {
  std::string& buffer = connection_.ReceiveBuffer();
  for (int pass = 0; pass < context.limits.max_passes && !context.Stopped(); ++pass) {
    switch (DecodeChunks(buffer, body_, context.limits.max_body_bytes)) {
      case ChunkStep::kDone:
        return true;
      case ChunkStep::kError:
        SERVICE_LOG("malformed or oversized chunk in response body");
        return false;
      case ChunkStep::kNeedMore:
        break;
    }
    if (!connection_.IsConnected()) return true;  // cut short: keep what arrived
    connection_.Receive(context.limits.wait_ms);
  }
  return true;
}

bool CHttpResponse::ReadBody(const ReadContext& context) {
  // Substring test on the lowered value, so "Chunked" and "gzip, chunked" both select the chunked
  // reader.
  const bool chunked = LowerAscii(Header("Transfer-Encoding")).find("chunked") != std::string::npos;
  const bool read = chunked ? ReadChunkedBody(context) : ReadPlainBody(context);
  // Set even when the reader fails, so BodyDone reports that a body read was attempted, not that
  // it succeeded.
  body_done_ = true;
  if (!read) return false;
  if (LowerAscii(Header("Content-Encoding")).find("gzip") != std::string::npos) {
    // Decoding uses GunzipText's default limit, kMaxHttpBodyBytes, not
    // context.limits.max_body_bytes.
    std::optional<std::string> decoded = GunzipText(body_);
    if (!decoded) {
      SERVICE_LOG("gzip-encoded response body of %zu bytes could not be decoded", body_.size());
      return false;
    }
    body_ = std::move(*decoded);
  }
  return true;
}

std::string CHttpResponse::Header(const std::string& name) const {
  const auto found = headers_.find(name);
  return found == headers_.end() ? std::string() : found->second;
}

bool ReadResponse(CClientSocket& connection, const std::atomic<bool>& stop, const HttpReadLimits& limits,
                  CHttpResponse* response) {
  CHttpResponse local(connection);
  // Without a caller object the response goes into a local one that is discarded, leaving the bool
  // as the only result.
  CHttpResponse& target = response != nullptr ? *response : local;
  const ReadContext context{&stop, limits};
  if (!target.ReadHeaders(context)) return false;
  if (!target.ReadBody(context)) return false;
  // Exact text comparison, so "201" or any other code gives false even after a complete read.
  return target.StatusCode() == "200";
}

}  // namespace vantrel::services
