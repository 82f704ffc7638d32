/*
 * Wraps libcurl for the update check's three kinds of request: a capped text GET, a HEAD probe and
 * a GET streamed into a file. Each call builds a fresh easy handle through NewHandle, which
 * applies the shared limits. The caller's stop token is hooked into curl's progress callback, so a
 * stop request aborts the transfer. A write callback is installed whose sink struct lives on the
 * caller's stack for the length of curl_easy_perform. Outcomes come back as result structs
 * carrying the HTTP status and an error text.
 */
#include "app/services/update/url_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/unique_fd.h"

namespace vantrel::services {
namespace {

constexpr long kConnectTimeoutS = 15;
constexpr long kStallTimeoutS = 60;  // abort when less than one byte per second arrives for this long
constexpr const char* kUserAgent = "AutoUpdateAgent";

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestDeleter>;

// Global init runs once per process through call_once before the first handle is made. An empty
// handle is returned when curl_easy_init fails, and each caller reports that as an error.
CurlHandle NewHandle(const std::string& url) {
  static std::once_flag global_init;
  std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle curl(curl_easy_init());
  if (!curl) return curl;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are refused, so a 3xx answer ends with that status and reached or complete stays
  // false.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, since these calls run on a worker thread.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every coding libcurl can decode
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutS);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallTimeoutS);
  // Always a fresh copy, as a reload from the server.
  static curl_slist* no_cache = curl_slist_append(nullptr, "Cache-Control: no-cache");
  // The header list is built once and never freed, so every handle can point at it for its whole
  // life.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, no_cache);
  return curl;
}

struct StopCheck {
  std::stop_token stop;
};

// A non-zero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK. This is how a
// stop request ends a download at once instead of waiting for a timeout.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<StopCheck*>(user)->stop.stop_requested() ? 1 : 0;
}

// The StopCheck must outlive curl_easy_perform; each caller keeps it on its stack beside the
// handle.
void WatchStop(CURL* h, StopCheck& check) {
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &check);
}

struct TextSink {
  std::string text;
  size_t max_bytes = 0;
  bool full = false;
};

// Appends up to max_bytes in total. Example: max_bytes 10, 6 bytes held and a 7-byte chunk give a
// room of 4. Four bytes are appended, full is set and 0 is returned, which libcurl reports as
// CURLE_WRITE_ERROR. A chunk that exactly fills the room ends the transfer the same way.
size_t OnText(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<TextSink*>(user);
  const size_t bytes = size * count;
  const size_t room = sink->max_bytes - sink->text.size();
  sink->text.append(data, std::min(bytes, room));
  if (bytes >= room) {
    sink->full = true;
    return 0;  // enough: end the transfer here
  }
  return bytes;
}

// Lowercase hex, two characters per byte with the high nibble first: the byte 0xA5 becomes "a5".
std::string HexOf(const unsigned char* digest, unsigned length) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

struct FileSink {
  int fd = -1;
  int64_t written = 0;
  bool write_failed = false;
  EVP_MD_CTX* sha256 = nullptr;
  EVP_MD_CTX* md5 = nullptr;
  const DownloadProgress* progress = nullptr;
  int64_t expected_total = -1;
  int64_t max_bytes = -1;
  bool too_large = false;
};

// Each chunk is written in full before it is hashed and counted, so written, the file and both
// digests stay in step.
size_t OnFileData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  const size_t bytes = size * count;
  // The check comes before any write. With max_bytes 100, written 90 and a 20-byte chunk, 110
  // exceeds 100, so none of the chunk reaches the file.
  if (sink->max_bytes >= 0 && sink->written + static_cast<int64_t>(bytes) > sink->max_bytes) {
    sink->too_large = true;
    return 0;  // ends the transfer before a byte past the limit is written
  }
  size_t done = 0;
  while (done < bytes) {
    const ssize_t result = ::write(sink->fd, data + done, bytes - done);
    // A write interrupted by a signal is retried, and short writes loop on the remainder; a
    // zero-byte write counts as a failure, so the loop cannot spin.
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) {
      sink->write_failed = true;
      return 0;
    }
    done += static_cast<size_t>(result);
  }
  EVP_DigestUpdate(sink->sha256, data, bytes);
  EVP_DigestUpdate(sink->md5, data, bytes);
  sink->written += static_cast<int64_t>(bytes);
  // Runs on the worker thread inside libcurl's callback, once per chunk, with the running total.
  if (sink->progress != nullptr && *sink->progress) (*sink->progress)(sink->written, sink->expected_total);
  return bytes;
}

}  // namespace

// A body cut at max_bytes still succeeds, because the write error that cutting it causes is
// expected; reached is true only for status 200.
FetchResult FetchText(const std::string& url, size_t max_bytes, const std::stop_token& stop) {
  FetchResult result;
  CurlHandle curl = NewHandle(url);
  if (!curl) {
    result.error = "curl_easy_init failed";
    return result;
  }
  TextSink sink{{}, max_bytes, false};
  StopCheck check{stop};
  WatchStop(curl.get(), check);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &OnText);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(curl.get());
  // The status is read even after a failure, so the error result still carries any code that was
  // received.
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.http_status);
  // Any other curl error takes precedence over the status; a stop request ends here with curl's
  // aborted-by-callback text.
  if (code != CURLE_OK && !(code == CURLE_WRITE_ERROR && sink.full)) {
    result.error = curl_easy_strerror(code);
    return result;
  }
  result.reached = result.http_status == 200;
  if (!result.reached) result.error = "status " + std::to_string(result.http_status);
  result.text = std::move(sink.text);
  return result;
}

// Sends a HEAD request through CURLOPT_NOBODY.
HeadResult ProbeUrl(const std::string& url, const std::stop_token& stop) {
  HeadResult result;
  CurlHandle curl = NewHandle(url);
  if (!curl) {
    result.error = "curl_easy_init failed";
    return result;
  }
  StopCheck check{stop};
  WatchStop(curl.get(), check);
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  const CURLcode code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.http_status);
  if (code != CURLE_OK) {
    result.error = curl_easy_strerror(code);
    return result;
  }
  // A content-coded answer announces the length of the coded bytes, not of the file.
  struct curl_header* coding = nullptr;
  // curl_easy_header returns CURLHE_OK only when the header is present, so the length is read only
  // when the answer has no Content-Encoding.
  if (curl_easy_header(curl.get(), "Content-Encoding", 0, CURLH_HEADER, -1, &coding) != CURLHE_OK) {
    curl_off_t length = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    result.content_length = length;
  }
  result.reached = result.http_status == 200;
  if (!result.reached) result.error = "status " + std::to_string(result.http_status);
  return result;
}

DownloadResult DownloadToFile(const std::string& url, const std::string& path, int64_t expected_total,
                              const DownloadProgress& progress, const std::stop_token& stop, int64_t max_bytes) {
  DownloadResult result;
  // Mode 0755 makes a newly created installer executable, and O_TRUNC drops any earlier partial
  // download at this path.
  platform::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (!file) {
    result.error = "cannot create " + path + ": " + std::strerror(errno);
    return result;
  }
  CurlHandle curl = NewHandle(url);
  DigestContext sha256(EVP_MD_CTX_new());
  DigestContext md5(EVP_MD_CTX_new());
  // Both digests see every byte that is written, so one pass yields the SHA-256 and the MD5 of the
  // file.
  if (!curl || !sha256 || !md5 || EVP_DigestInit_ex(sha256.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr) != 1) {
    result.error = "cannot set up the download";
    return result;
  }
  FileSink sink{file.get(), 0, false, sha256.get(), md5.get(), &progress, expected_total, max_bytes, false};
  StopCheck check{stop};
  WatchStop(curl.get(), check);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &OnFileData);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
  // With FAILONERROR, a status of 400 or above ends the transfer as an error, so an error page is
  // not taken as a finished download.
  curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
  const CURLcode code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.http_status);
  // Reported even on failure, e.g. how far a stopped download got.
  result.bytes_written = sink.written;
  if (code != CURLE_OK) {
    // The sink's flags are checked first, because a callback's return of 0 shows up from curl only
    // as a generic write error.
    result.error = sink.too_large    ? "more than the announced " + std::to_string(max_bytes) + " bytes"
                   : sink.write_failed ? std::string("cannot write ") + path
                                       : std::string(curl_easy_strerror(code));
    return result;
  }
  // fsync runs before close, so a complete result means the bytes reached the disk. release takes
  // the descriptor out of UniqueFd before it is closed here.
  if (::fsync(file.get()) != 0 || ::close(file.release()) != 0) {
    result.error = "cannot finish writing " + path;
    return result;
  }
  // The length the server announced counts decoded bytes only when no content coding was applied.
  struct curl_header* coding = nullptr;
  if (curl_easy_header(curl.get(), "Content-Encoding", 0, CURLH_HEADER, -1, &coding) != CURLHE_OK) {
    curl_off_t length = -1;
    curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    result.content_length = length;
  }
  // One buffer serves both hashes; each EVP_DigestFinal_ex sets length to its hash's size, 32
  // bytes for SHA-256 and then 16 for MD5.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(sha256.get(), digest, &length);
  result.sha256_hex = HexOf(digest, length);
  EVP_DigestFinal_ex(md5.get(), digest, &length);
  result.md5_hex = HexOf(digest, length);
  // A non-error status other than 200, such as an unfollowed 301, still leaves a file and hashes
  // behind, but complete stays false.
  result.complete = result.http_status == 200;
  if (!result.complete) result.error = "status " + std::to_string(result.http_status);
  return result;
}

}  // namespace vantrel::services
