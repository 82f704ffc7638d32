/*
 * Records usage events in the report file and delivers it to the collector on a background thread.
 * Event calls append lines under mutex_. StartReportUpload starts a CRunWorkThread running
 * UploadReport, which reads a prefix of whole lines, builds the JSON document, posts it and on
 * success cuts that prefix from the file. A shared process-wide reporter lets the free functions
 * forward events.
 */
#include "app/services/analytics/usage_reporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/services/common/ansi_text.h"
#include "app/services/common/service_endpoints.h"
#include "app/services/common/service_log.h"
#include "app/services/http/http_exchange.h"
#include "app/services/http/url.h"
#include "app/services/system/program_folder.h"
#include "app/services/system/system_info.h"
#include "platform/unique_fd.h"

namespace vantrel::services {
namespace {

// write may store fewer bytes than asked, hence the loop; EINTR retries, any other zero or
// negative result fails.
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Stops at max_bytes, so a caller can ask for one byte past a limit to see whether a file exceeds
// it.
std::optional<std::string> ReadFile(const std::string& path, size_t max_bytes) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string content;
  char chunk[65536];
  while (content.size() < max_bytes) {
    const ssize_t got = ::read(fd.get(), chunk, std::min(sizeof(chunk), max_bytes - content.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    content.append(chunk, static_cast<size_t>(got));
  }
  return content;
}

}  // namespace

UsageHeadInfo CollectUsageHeadInfo(std::time_t start_time) {
  UsageHeadInfo head;
  // The text has one-second resolution, so two starts within the same second share a session.
  head.session = Md5Hex(LocalTimeText(start_time));
  head.uid = Md5Hex(GetMacAddressText().value_or(""));
  head.os = GetOsText().value_or("");
  head.model = GetCpuVendor();
  char self[4096] = {};
  // readlink writes no terminator, so the path is built from the returned length; on failure
  // app_ver stays empty.
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (length > 0) head.app_ver = GetFileVersionText(std::string(self, static_cast<size_t>(length)));
  return head;
}

void CRunWorkThread::Start() {
  thread_ = std::jthread([this] {
    busy_ = true;
    reporter_.UploadReport();
    busy_ = false;
  });
}

void CRunWorkThread::Join() {
  if (thread_.joinable()) thread_.join();
}

CUsageReporter::CUsageReporter(UsageReporterSetup setup) : setup_(std::move(setup)) {}

std::time_t CUsageReporter::Now() const { return setup_.clock ? setup_.clock() : std::time(nullptr); }

void CUsageReporter::StartEvent(const std::string& id, const std::string& param) {
  if (!IsOn()) return;
  const std::time_t now = Now();
  std::lock_guard lock(mutex_);
  start_times_[id] = now;
  AppendLine(StartEventLine(id, param, LocalTimeText(now)));
}

void CUsageReporter::EndEvent(const std::string& id) {
  if (!IsOn()) return;
  const std::time_t now = Now();
  std::lock_guard lock(mutex_);
  const auto found = start_times_.find(id);
  // The start time stays in the map, so two ends after one start both measure from it.
  const int64_t duration = found == start_times_.end() ? 0 : static_cast<int64_t>(now - found->second);
  AppendLine(EndEventLine(id, LocalTimeText(now), duration));
}

void CUsageReporter::AppendLine(const std::string& utf8_line) {
  // O_APPEND puts each write at the current end. If the open fails, the size check is skipped and
  // the failure is logged below.
  platform::UniqueFd fd(::open(setup_.report_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  const std::string line = Utf8ToAnsi(utf8_line);
  struct stat status {};
  if (fd && ::fstat(fd.get(), &status) == 0 &&
      static_cast<size_t>(status.st_size) + line.size() > setup_.max_report_bytes) {
    LogOnce("analytics-full", "the usage report file is full; new events wait for the next delivery");
    return;
  }
  if (!fd || !WriteAll(fd.get(), line)) {
    SERVICE_LOG("usage event not recorded in %s: %s", setup_.report_path.c_str(), std::strerror(errno));
  }
}

std::optional<std::string> CUsageReporter::ReadReportPrefix() {
  std::lock_guard lock(mutex_);
  // An oversized file is cut to the limit, then back to its last newline; a single line longer
  // than the limit gives an empty prefix.
  std::optional<std::string> content = ReadFile(setup_.report_path, kMaxReportUploadBytes + 1);
  if (!content) return std::nullopt;
  if (content->size() > kMaxReportUploadBytes) {
    content->resize(kMaxReportUploadBytes);
    const size_t last_line_end = content->rfind('\n');
    content->resize(last_line_end == std::string::npos ? 0 : last_line_end + 1);
  }
  return content;
}

void CUsageReporter::DropDeliveredPrefix(size_t bytes) {
  std::lock_guard lock(mutex_);
  // Read under the same mutex, so lines appended after ReadReportPrefix are in this content and
  // survive the cut.
  std::optional<std::string> content = ReadFile(setup_.report_path, SIZE_MAX);
  if (!content) return;
  if (content->size() <= bytes) {
    std::remove(setup_.report_path.c_str());
    return;
  }
  // Events recorded after the upload read the file stay for the next upload.
  const std::string temporary = setup_.report_path + ".tmp";
  {
    platform::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    // The rest goes to a side file renamed over the report, so a failed write leaves the report
    // untouched.
    if (!fd || !WriteAll(fd.get(), content->substr(bytes))) {
      SERVICE_LOG("cannot rewrite %s; the delivered events stay in it", setup_.report_path.c_str());
      std::remove(temporary.c_str());
      return;
    }
  }
  std::rename(temporary.c_str(), setup_.report_path.c_str());
}

bool CUsageReporter::StartReportUpload() {
  if (!setup_.collector_url) return false;
  struct stat status {};
  if (::stat(setup_.report_path.c_str(), &status) != 0) return false;
  std::lock_guard lock(upload_mutex_);
  // A running upload is left alone; reset joins a finished one before stop_ is cleared for the new
  // thread.
  if (upload_thread_ && upload_thread_->Busy()) return false;
  upload_thread_.reset();  // joins a finished earlier upload
  stop_ = false;
  upload_thread_ = std::make_unique<CRunWorkThread>(*this);
  upload_thread_->Start();
  return true;
}

bool CUsageReporter::UploadReport() {
  if (!setup_.collector_url) return false;
  const std::optional<std::string> lines = ReadReportPrefix();
  if (!lines) return false;
  if (lines->empty()) {
    DropDeliveredPrefix(0);  // removes the file unless an event arrived meanwhile
    return false;
  }
  // Lines go back to UTF-8 for the JSON builder; the finished document goes to the code page for
  // sending.
  const std::string document = Utf8ToAnsi(BuildReportDocument(setup_.head, AnsiToUtf8(*lines)));
  for (int attempt = 0; attempt < kReportUploadAttempts && !stop_; ++attempt) {
    if (PostReport(document)) {
      DropDeliveredPrefix(lines->size());
      return true;
    }
  }
  SERVICE_LOG("usage report not delivered; it stays in %s", setup_.report_path.c_str());
  return false;
}

bool CUsageReporter::PostReport(const std::string& document) {
  const UrlParts parts = ParseUrl(*setup_.collector_url);
  const std::string address = ResolveHostAddress(parts.host);
  if (address.empty()) return false;
  const PostOutcome outcome =
      PostToService(address, parts.port, *setup_.collector_url, address, document, stop_, setup_.read_limits);
  return outcome.sent && outcome.answered_ok;
}

void CUsageReporter::Shutdown() {
  // Setting stop_ before the join lets a running exchange and the retry loop end early.
  stop_ = true;
  {
    std::lock_guard lock(upload_mutex_);
    upload_thread_.reset();
  }
  std::lock_guard lock(mutex_);
  start_times_.clear();
}

namespace {
std::mutex g_reporter_mutex;
std::shared_ptr<CUsageReporter> g_reporter;
}  // namespace

void InitUsageReporter(UsageReporterSetup setup) {
  auto reporter = std::make_shared<CUsageReporter>(std::move(setup));
  std::lock_guard lock(g_reporter_mutex);
  g_reporter = std::move(reporter);
}

void InitUsageReporter() {
  UsageReporterSetup setup;
  setup.report_path = WritableFilePath(kReportFileName);
  setup.collector_url = AnalyticsCollectorUrl();
  setup.head = CollectUsageHeadInfo(std::time(nullptr));
  InitUsageReporter(std::move(setup));
}

void ShutdownUsageReporter() {
  std::shared_ptr<CUsageReporter> reporter;
  {
    std::lock_guard lock(g_reporter_mutex);
    // Moving it out under the lock makes UsageReporter return null from here on; Shutdown runs
    // outside the lock, so the join blocks no other caller.
    reporter = std::move(g_reporter);
  }
  if (reporter) reporter->Shutdown();
}

std::shared_ptr<CUsageReporter> UsageReporter() {
  std::lock_guard lock(g_reporter_mutex);
  return g_reporter;
}

void StartEvent(const std::string& id, const std::string& param) {
  if (const std::shared_ptr<CUsageReporter> reporter = UsageReporter()) reporter->StartEvent(id, param);
}

void EndEvent(const std::string& id) {
  if (const std::shared_ptr<CUsageReporter> reporter = UsageReporter()) reporter->EndEvent(id);
}

}  // namespace vantrel::services
