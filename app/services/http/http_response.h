// Reading one HTTP response from a CClientSocket: the header block, then a
// plain or chunked body, then gzip decoding when the body is gzip-encoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "app/services/http/client_socket.h"
#include "app/services/http/http_parse.h"

namespace vantrel::services {

// Pacing and bounds of the readers: each pass waits up to wait_ms for data;
// a reader gives up after max_passes passes (about 30 s by default).
struct HttpReadLimits {
  int max_passes = 300;
  int wait_ms = 100;
  size_t max_header_bytes = kMaxHttpHeaderBytes;
  int64_t max_body_bytes = kMaxHttpBodyBytes;
};

// What a reader is told: the caller's stop flag (checked on every pass, so
// that a program exit ends a read at once) and the limits.
struct ReadContext {
  const std::atomic<bool>* stop = nullptr;
  HttpReadLimits limits;

  bool Stopped() const { return stop != nullptr && stop->load(std::memory_order_relaxed); }
};

class CHttpResponse {
 public:
  explicit CHttpResponse(CClientSocket& connection) : connection_(connection) {}

  // Waits for the header block and parses it. False on stop, when the passes
  // run out or the peer closes first, on a block larger than the limit, and
  // on a Content-Length that is not plain digits within the body limit.
  bool ReadHeaders(const ReadContext& context);
  // Reads the body (chunked when Transfer-Encoding says so, else plain) and
  // decodes it when Content-Encoding says gzip. A body cut short by the stop
  // flag, the passes or the peer keeps what arrived; a malformed chunk, a body
  // beyond the limit or an undecodable gzip body makes it false.
  bool ReadBody(const ReadContext& context);

  // The value of the exactly named header, or empty text.
  std::string Header(const std::string& name) const;

  const std::string& StatusCode() const { return status_code_; }
  const std::string& Reason() const { return reason_; }
  const std::map<std::string, std::string>& Headers() const { return headers_; }
  const std::string& Body() const { return body_; }
  int64_t ContentLength() const { return content_length_; }
  bool HeadersDone() const { return headers_done_; }
  bool BodyDone() const { return body_done_; }

 private:
  bool ReadPlainBody(const ReadContext& context);
  bool ReadChunkedBody(const ReadContext& context);

  std::string status_code_;
  std::string reason_;
  std::map<std::string, std::string> headers_;
  std::string body_;
  int64_t content_length_ = -1;
  bool headers_done_ = false;
  bool body_done_ = false;
  CClientSocket& connection_;
};

// Reads one response: true when the headers were read, the body reader
// succeeded and the status code is exactly "200". `response`, when given,
// receives what was read.
bool ReadResponse(CClientSocket& connection, const std::atomic<bool>& stop, const HttpReadLimits& limits = {},
                  CHttpResponse* response = nullptr);

}  // namespace vantrel::services
