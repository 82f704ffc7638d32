// The usage report upload against a recording loopback collector.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/services/analytics/usage_reporter.h"
#include "app/services/common/ansi_text.h"
#include "app/services/common/service_endpoints.h"
#include "app/services/http/http_request.h"
#include "loopback_server.h"
#include "scratch_folder.h"

namespace vantrel::services {
namespace {

using testing_support::LoopbackServer;
using testing_support::ReadWholeFile;
using testing_support::ScratchFolder;
using testing_support::ScriptedAnswer;
namespace fs = std::filesystem;

// A complete 200 answer whose Content-Length of 2 matches the two-byte body "ok", so the reporter
// can read the whole answer.
const ScriptedAnswer kOk{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}};
// A 500 status with an empty body, which the retry test shows the reporter counts as not
// delivered.
const ScriptedAnswer kServerError{{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"}};

// Returns what follows the first blank line ending the headers, or empty when the request has no
// header end; for example "POST ...\r\n\r\n{...}\r\n\r\n" gives "{...}".
std::string BodyOf(const std::string& request) {
  const size_t start = request.find("\r\n\r\n");
  if (start == std::string::npos) return {};
  std::string body = request.substr(start + 4);
  // The client ends every request with an uncounted blank line.
  if (body.size() >= 4 && body.compare(body.size() - 4, 4, "\r\n\r\n") == 0) body.resize(body.size() - 4);
  return body;
}

class AnalyticsUploadTest : public testing::Test {
 protected:
  // Every reporter in this fixture writes into the scratch folder with fixed uid and session, and
  // reads answers in at most 50 passes of 20 ms each.
  std::unique_ptr<CUsageReporter> MakeReporter(const std::string& collector) {
    UsageReporterSetup setup;
    setup.report_path = folder_.File(kReportFileName);
    setup.collector_url = collector;
    setup.head.uid = "uid";
    setup.head.session = "session";
    setup.read_limits.max_passes = 50;
    setup.read_limits.wait_ms = 20;
    return std::make_unique<CUsageReporter>(std::move(setup));
  }
  // The report file on disk is how these tests see whether an upload deleted the report.
  bool ReportExists() const { return fs::exists(folder_.File(kReportFileName)); }

  // Each test gets its own folder, so a report left by one test never reaches the next.
  ScratchFolder folder_;
};

TEST_F(AnalyticsUploadTest, DeliveredReportIsPostedOnceAndDeleted) {
  LoopbackServer collector([](const std::string&) { return kOk; });
  auto reporter = MakeReporter(collector.Url());
  // One start and one end of the same event make the two items checked below.
  reporter->StartEvent("MirrorPcScreen", "屏幕");
  reporter->EndEvent("MirrorPcScreen");
  EXPECT_TRUE(reporter->UploadReport());
  EXPECT_FALSE(ReportExists());
  ASSERT_TRUE(collector.WaitForRequests(1));
  const std::string request = collector.Requests().at(0);
  // rfind with position 0 is a prefix test: the request line carries the full collector URL, and
  // the Host header follows it directly.
  EXPECT_EQ(request.rfind("POST " + collector.Url() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0), 0u) << request;
  const std::string body = BodyOf(request);
  // The body goes out in the ANSI code page, so the test searches for the converted text and
  // converts the body back to UTF-8 before parsing it.
  EXPECT_NE(body.find(Utf8ToAnsi("屏幕")), std::string::npos);  // ANSI code page on the wire
  const auto document = nlohmann::json::parse(AnsiToUtf8(body));
  ASSERT_EQ(document["items"].size(), 2u);
  // Items keep their recording order, and each event id carries a start_ or end_ prefix.
  EXPECT_EQ(document["items"][0]["event_id"], "start_MirrorPcScreen");
  EXPECT_EQ(document["items"][0]["param"], "屏幕");
  EXPECT_EQ(document["items"][1]["event_id"], "end_MirrorPcScreen");
  EXPECT_EQ(document["headinfo"]["uid"], "uid");
  // The setup never sets app_id, so this value comes from the reporter itself.
  EXPECT_EQ(document["headinfo"]["app_id"], "5001");
}

TEST_F(AnalyticsUploadTest, ErrorAnswersAreRetriedAndKeepTheReport) {
  LoopbackServer collector([](const std::string&) { return kServerError; });
  auto reporter = MakeReporter(collector.Url());
  reporter->StartEvent("ClickMainMenu", "");
  // The report is read before the upload so its content can be compared afterwards.
  const std::string before = ReadWholeFile(folder_.File(kReportFileName));
  EXPECT_FALSE(reporter->UploadReport());
  ASSERT_TRUE(collector.WaitForRequests(3));
  // UploadReport has already returned, so exactly three requests means one failed upload makes
  // three attempts and then stops.
  EXPECT_EQ(collector.Requests().size(), 3u);
  // A failed upload leaves the report byte for byte as it was.
  EXPECT_EQ(ReadWholeFile(folder_.File(kReportFileName)), before);
}

TEST_F(AnalyticsUploadTest, AnswerWithoutReasonPhraseCountsAsDelivered) {
  // "HTTP/1.1 200" is a whole status line; reading it as a failure would post
  // the same report again at every start.
  LoopbackServer collector(
      [](const std::string&) { return ScriptedAnswer{{"HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n"}}; });
  auto reporter = MakeReporter(collector.Url());
  reporter->StartEvent("ClickMainMenu", "");
  EXPECT_TRUE(reporter->UploadReport());
  EXPECT_FALSE(ReportExists());
  ASSERT_TRUE(collector.WaitForRequests(1));
  // Waiting 200 ms for a second request that never comes shows the bare 200 answer was not
  // retried.
  EXPECT_FALSE(collector.WaitForRequests(2, std::chrono::milliseconds(200)));  // posted once
}

TEST_F(AnalyticsUploadTest, FullReportMakesRoomAgainOnceDelivered) {
  LoopbackServer collector([](const std::string&) { return kOk; });
  UsageReporterSetup setup;
  setup.report_path = folder_.File(kReportFileName);
  setup.collector_url = collector.Url();
  // Caps the report file at 400 bytes.
  setup.max_report_bytes = 400;
  setup.read_limits.max_passes = 50;
  setup.read_limits.wait_ms = 20;
  CUsageReporter reporter(std::move(setup));
  // Fifty events would need more than 400 bytes, yet the file stays within the cap.
  for (int i = 0; i < 50; ++i) reporter.StartEvent("ClickMainMenu", std::to_string(i));
  EXPECT_LE(fs::file_size(folder_.File(kReportFileName)), 400u);
  EXPECT_TRUE(reporter.UploadReport());
  EXPECT_FALSE(ReportExists());
  reporter.StartEvent("ClickMainMenu", "after");
  // After delivery deletes the full report, new events are recorded again, each field closed by
  // '|'.
  EXPECT_NE(ReadWholeFile(folder_.File(kReportFileName)).find("|after|"), std::string::npos);
}

TEST_F(AnalyticsUploadTest, UnreachableCollectorKeepsTheReport) {
  int closed_port = 0;
  {
    LoopbackServer gone([](const std::string&) { return kOk; });
    // The server is destroyed when this scope ends, so its port is no longer served when the
    // reporter tries it.
    closed_port = gone.port();
  }
  auto reporter = MakeReporter("http://127.0.0.1:" + std::to_string(closed_port));
  reporter->StartEvent("ClickMainMenu", "");
  EXPECT_FALSE(reporter->UploadReport());
  EXPECT_TRUE(ReportExists());
}

TEST_F(AnalyticsUploadTest, EventsRecordedDuringTheUploadStay) {
  std::unique_ptr<CUsageReporter> reporter;
  LoopbackServer collector([&reporter](const std::string&) {
    // The handler runs on the server's thread while UploadReport is still waiting for the answer,
    // so this event is recorded mid-upload.
    reporter->StartEvent("RecvPhoneMirror", "late");  // the phone receiver's thread, mid-upload
    return kOk;
  });
  // Assigned before any request can reach the handler, which dereferences it.
  reporter = MakeReporter(collector.Url());
  reporter->StartEvent("MirrorPcScreen", "early");
  EXPECT_TRUE(reporter->UploadReport());
  const std::string left = ReadWholeFile(folder_.File(kReportFileName));
  // The delivered event is removed, but the event recorded during the upload stays in the file.
  EXPECT_EQ(left.find("early"), std::string::npos);
  EXPECT_NE(left.find("event|start_RecvPhoneMirror|late|"), std::string::npos);
}

TEST_F(AnalyticsUploadTest, UploadThreadRunsOnlyWithAReportAndJoinsOnShutdown) {
  LoopbackServer collector([](const std::string&) { return kOk; });
  auto reporter = MakeReporter(collector.Url());
  // Without a report file, no upload thread is started.
  EXPECT_FALSE(reporter->StartReportUpload());  // no report file: nothing to send
  reporter->StartEvent("VisitHelpPage", "");
  EXPECT_TRUE(reporter->StartReportUpload());
  ASSERT_TRUE(collector.WaitForRequests(1));
  // Shutdown returns only after the upload has finished, so the report is already gone below.
  reporter->Shutdown();
  EXPECT_FALSE(ReportExists());
  EXPECT_EQ(collector.Requests().size(), 1u);
}

TEST_F(AnalyticsUploadTest, EmptyReportIsDeletedWithoutContact) {
  LoopbackServer collector([](const std::string&) { return kOk; });
  auto reporter = MakeReporter(collector.Url());
  // An empty report file is written straight into place, without any recorded event.
  testing_support::WriteWholeFile(folder_.File(kReportFileName), "");
  // An empty report counts as not delivered, yet it is deleted, and the collector is never
  // contacted.
  EXPECT_FALSE(reporter->UploadReport());
  EXPECT_FALSE(ReportExists());
  EXPECT_FALSE(collector.WaitForRequests(1, std::chrono::milliseconds(200)));
}

TEST_F(AnalyticsUploadTest, ProcessWideReporterStaysOffWithoutCollector) {
  ::setenv("VANTREL_ANALYTICS_URL", "", 1);
  UsageReporterSetup setup;
  setup.report_path = folder_.File(kReportFileName);
  setup.collector_url = AnalyticsCollectorUrl();
  EXPECT_FALSE(setup.collector_url);
  // With no collector URL the process-wide reporter is created, but it records nothing.
  InitUsageReporter(std::move(setup));
  StartEvent("ClickMainMenu", "");
  EXPECT_FALSE(ReportExists());  // off means nothing is recorded
  // UsageReporter() is still non-null here; it becomes null only after ShutdownUsageReporter.
  EXPECT_FALSE(UsageReporter()->StartReportUpload());
  ShutdownUsageReporter();
  EXPECT_EQ(UsageReporter(), nullptr);
  // The free function tolerates a missing reporter and drops the event.
  EndEvent("ClickMainMenu");  // dropped: no reporter
  ::unsetenv("VANTREL_ANALYTICS_URL");
}

}  // namespace
}  // namespace vantrel::services
