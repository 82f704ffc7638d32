// CUsageReporter: usage events appended to "ReportTmp.rem" as they happen (on
// whichever thread raises them) and uploaded once per program start, on the
// CRunWorkThread, to the analytics collector through the services' HTTP client.
//
// With no collector configured the reporter is off: it records nothing and
// sends nothing. When on, the file never grows beyond max_report_bytes (what
// one upload sends); events beyond that wait for room after a delivery.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/services/analytics/report_document.h"
#include "app/services/http/http_response.h"

namespace vantrel::services {

// Event ids the program raises.
namespace usage_event {
inline constexpr const char* kClickMainMenu = "ClickMainMenu";
inline constexpr const char* kMirrorPcScreen = "MirrorPcScreen";
inline constexpr const char* kMirrorAppWindow = "MirrorAppWindow";
inline constexpr const char* kPostMediaFile = "PostMedieaFile";
inline constexpr const char* kPhone2PcSetPage = "Phone2PcSetPage";
inline constexpr const char* kRecvPhoneMirror = "RecvPhoneMirror";
inline constexpr const char* kPhoneMirrorError = "PhoneMirrorError";
inline constexpr const char* kVisitHelpPage = "VisitHelpPage";
inline constexpr const char* kVisitPostSetPage = "VisitPostSetPage";
inline constexpr const char* kVisitQuestionSubmitPage = "VisitQuestionSubmitPage";
inline constexpr const char* kVisitAboutUsPage = "VisitAboutUsPage";
inline constexpr const char* kHelpPage1 = "HelpPage1";
inline constexpr const char* kHelpPage2 = "HelpPage2";
inline constexpr const char* kHelpPage3 = "HelpPage3";
inline constexpr const char* kClickIKnownBt = "ClickIKnownBt";
}  // namespace usage_event

// Largest part of the report file sent in one upload; the rest (whole lines)
// waits for the next start.
inline constexpr size_t kMaxReportUploadBytes = size_t{4} * 1024 * 1024;
// Largest report file: a collector that is never reached cannot make it grow
// for ever. The same as one upload, so one delivery empties a full file.
inline constexpr size_t kMaxReportFileBytes = kMaxReportUploadBytes;
// Delivery attempts per upload, one after the other.
inline constexpr int kReportUploadAttempts = 3;

struct UsageReporterSetup {
  std::string report_path;                   // writable folder + "/ReportTmp.rem"
  std::optional<std::string> collector_url;  // nullopt: the upload is off
  UsageHeadInfo head;
  std::function<std::time_t()> clock;        // unset: the system clock
  HttpReadLimits read_limits;
  size_t max_report_bytes = kMaxReportFileBytes;
};

// The facts of this start for the "headinfo" object, from the system
// information module; `start_time` gives the session.
UsageHeadInfo CollectUsageHeadInfo(std::time_t start_time);

class CUsageReporter;

// The upload worker: runs UploadReport once and ends. Joined when destroyed.
class CRunWorkThread {
 public:
  explicit CRunWorkThread(CUsageReporter& reporter) : reporter_(reporter) {}
  CRunWorkThread(const CRunWorkThread&) = delete;
  CRunWorkThread& operator=(const CRunWorkThread&) = delete;
  ~CRunWorkThread() { Join(); }

  void Start();
  void Join();
  bool Busy() const { return busy_.load(); }

 private:
  CUsageReporter& reporter_;
  std::atomic<bool> busy_{false};
  std::jthread thread_;
};

class CUsageReporter {
 public:
  explicit CUsageReporter(UsageReporterSetup setup);
  CUsageReporter(const CUsageReporter&) = delete;
  CUsageReporter& operator=(const CUsageReporter&) = delete;
  ~CUsageReporter() { Shutdown(); }

  // Records the start time of `id` and appends a start line. Any thread.
  // Nothing when the reporter is off.
  void StartEvent(const std::string& id, const std::string& param);
  // Appends an end line with the seconds since the last start of `id` in this
  // run (0 without one). Any thread. Nothing when the reporter is off.
  void EndEvent(const std::string& id);

  // A collector is configured: events are recorded and uploaded.
  bool IsOn() const { return setup_.collector_url.has_value(); }

  // Starts the upload thread when the report file exists and the collector is
  // configured, and no upload is running. True when it started.
  bool StartReportUpload();
  // Sends the recorded events (up to three attempts). After the first attempt
  // that the collector answers with status 200, the sent lines are removed
  // from the file; events appended meanwhile stay. True when delivered.
  bool UploadReport();
  // Sets the stop flag (ending a running exchange at its next pass), waits
  // for the upload thread and forgets the start times.
  void Shutdown();

  const std::atomic<bool>& StopFlag() const { return stop_; }
  const UsageHeadInfo& HeadInfo() const { return setup_.head; }
  const std::string& ReportPath() const { return setup_.report_path; }

 private:
  std::time_t Now() const;
  void AppendLine(const std::string& utf8_line);
  // Reads whole lines from the start of the file, at most kMaxReportUploadBytes. nullopt when unreadable.
  std::optional<std::string> ReadReportPrefix();
  // Removes the first `bytes` bytes of the report file (the part that was delivered).
  void DropDeliveredPrefix(size_t bytes);
  bool PostReport(const std::string& document);

  const UsageReporterSetup setup_;
  std::atomic<bool> stop_{false};
  // Guards the start times and every access to the report file: events come
  // from the UI thread and the phone receiver's callback thread, the upload
  // from the CRunWorkThread.
  std::mutex mutex_;
  std::map<std::string, std::time_t> start_times_;
  std::mutex upload_mutex_;  // guards upload_thread_
  std::unique_ptr<CRunWorkThread> upload_thread_;
};

// The process-wide reporter: set up at start-up before the main window,
// shut down at exit. Events raised while it is not set up are dropped.
void InitUsageReporter();
void InitUsageReporter(UsageReporterSetup setup);
void ShutdownUsageReporter();
// The process-wide reporter, or null before InitUsageReporter / after ShutdownUsageReporter.
std::shared_ptr<CUsageReporter> UsageReporter();
void StartEvent(const std::string& id, const std::string& param);
void EndEvent(const std::string& id);

}  // namespace vantrel::services
