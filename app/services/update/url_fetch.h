// HTTP downloads of the update check, through libcurl. Redirects are not
// followed (only the configured server is contacted); gzip and chunked
// answers are decoded by libcurl.
#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>

namespace vantrel::services {

struct FetchResult {
  bool reached = false;   // the server answered with status 200
  long http_status = 0;   // 0 when no answer arrived
  std::string text;       // the first bytes of the body (fetches of text)
  std::string error;      // what went wrong, for the log
};

// GET `url` and keep at most max_bytes of the body.
FetchResult FetchText(const std::string& url, size_t max_bytes, const std::stop_token& stop = {});

// HEAD `url`: whether the file is there (status 200) and its length (-1 unknown).
struct HeadResult {
  bool reached = false;
  long http_status = 0;
  int64_t content_length = -1;  // of the file itself: -1 also when the answer was content-coded
  std::string error;
};
HeadResult ProbeUrl(const std::string& url, const std::stop_token& stop = {});

// (decoded bytes written so far, expected total or -1 when unknown)
using DownloadProgress = std::function<void(int64_t, int64_t)>;

struct DownloadResult {
  bool complete = false;  // status 200, every byte received and written
  long http_status = 0;
  int64_t bytes_written = 0;
  int64_t content_length = -1;  // of the decoded body when the server sent it unencoded, else -1
  std::string sha256_hex;
  std::string md5_hex;
  std::string error;
};

// GET `url` into the file `path` (created or truncated), hashing what is
// written; `progress` follows every write with expected_total (-1 unknown).
// A body that would grow beyond max_bytes (when not negative) is stopped
// there: nothing past it is written and the download fails.
DownloadResult DownloadToFile(const std::string& url, const std::string& path, int64_t expected_total,
                              const DownloadProgress& progress, const std::stop_token& stop = {},
                              int64_t max_bytes = -1);

}  // namespace vantrel::services
