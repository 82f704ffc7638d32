/*
 * Tests usage-event recording and reporting. Line builders turn a start or end event into one
 * pipe-separated line of five fields: kind, event id, param, time and duration.
 * BuildReportDocument turns such lines plus a head block into a JSON document. CUsageReporter
 * appends lines to a report file in a scratch folder. Its time comes from an injected clock that
 * reads the fixture's atomic now_, so durations are exact. The file is read back through
 * AnsiToUtf8, because the reporter writes ANSI text rather than UTF-8.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "app/services/analytics/report_document.h"
#include "app/services/analytics/usage_reporter.h"
#include "app/services/common/ansi_text.h"
#include "app/services/http/http_parse.h"
#include "scratch_folder.h"

namespace vantrel::services {
namespace {

using testing_support::ReadWholeFile;
using testing_support::ScratchFolder;
using testing_support::WriteWholeFile;

// The expected head object as exact text, so field order and escaping both matter. It ends in a
// comma because "items" follows.
constexpr const char* kHeadJson =
    "{\"headinfo\":{\"app_id\":\"5001\",\"uid\":\"u\",\"session\":\"s\",\"os\":\"os\",\"app_name\":\"zilocast\","
    "\"app_package\":\"com.zilo.cast.main\",\"app_ver\":\"1.0.0.0\",\"sdk_channel\":\"zilo\",\"model\":\"GenuineIntel\","
    "\"language\":\"\",\"network\":\"Unknown\"},";

// Sets only the head fields that kHeadJson shows with test values. The other fields in kHeadJson
// are not set here.
UsageHeadInfo TestHead() {
  UsageHeadInfo head;
  head.uid = "u";
  head.session = "s";
  head.os = "os";
  head.app_ver = "1.0.0.0";
  head.model = "GenuineIntel";
  return head;
}

// A start line always carries duration 0, and an end line carries an empty param field.
TEST(ReportLines, StartAndEndShapes) {
  EXPECT_EQ(StartEventLine("MirrorPcScreen", "p1", "2026-01-02 03:04:05"),
            "event|start_MirrorPcScreen|p1|2026-01-02 03:04:05|0\n");
  EXPECT_EQ(EndEventLine("MirrorPcScreen", "2026-01-02 03:05:20", 75),
            "event|end_MirrorPcScreen||2026-01-02 03:05:20|75\n");
  // Separators inside the texts cannot break the line's fields.
  EXPECT_EQ(StartEventLine("a|b", "x\ny|z\r", "t"), "event|start_a b|x y z |t|0\n");
}

// Two lines give two items separated by a single comma. The duration is a JSON number, while the
// other fields are strings.
TEST(ReportDocument, TwoEventsOneComma) {
  const std::string lines =
      "event|start_MirrorPcScreen|p|2026-01-02 03:04:05|0\nevent|end_MirrorPcScreen||2026-01-02 03:05:20|75\n";
  EXPECT_EQ(BuildReportDocument(TestHead(), lines),
            std::string(kHeadJson) +
                "\"items\":[{\"type\":\"event\",\"event_id\":\"start_MirrorPcScreen\",\"param\":\"p\","
                "\"time\":\"2026-01-02 03:04:05\",\"duration\":0},{\"type\":\"event\",\"event_id\":"
                "\"end_MirrorPcScreen\",\"param\":\"\",\"time\":\"2026-01-02 03:05:20\",\"duration\":75}]}");
}

TEST(ReportDocument, BlankShortAndMalformedLinesGiveNoItems) {
  EXPECT_EQ(BuildReportDocument(TestHead(), "\n"), std::string(kHeadJson) + "\"items\":[]}");
  EXPECT_EQ(BuildReportDocument(TestHead(), ""), std::string(kHeadJson) + "\"items\":[]}");
  // A line of four fields, or one whose duration is not a number, yields no item.
  EXPECT_EQ(BuildReportDocument(TestHead(), "event|start_x|p|t\nevent|end_x||t|abc\n"),
            std::string(kHeadJson) + "\"items\":[]}");
  // Fields after the fifth are ignored.
  const auto extra = nlohmann::json::parse(BuildReportDocument(TestHead(), "event|end_x||t|5|more|fields\n"));
  EXPECT_EQ(extra["items"].size(), 1u);
  EXPECT_EQ(extra["items"][0]["duration"], 5);
}

TEST(ReportDocument, QuotesAndControlCharactersStayValidJson) {
  // The param holds a quote, a backslash and a tab. Parsing the document back to the same param
  // proves each one was escaped.
  const std::string document = BuildReportDocument(TestHead(), "event|start_x|say \"hi\"\\\t|t|0\n");
  const auto parsed = nlohmann::json::parse(document);
  EXPECT_EQ(parsed["items"][0]["param"], "say \"hi\"\\\t");
  EXPECT_EQ(parsed["headinfo"].size(), 11u);
}

class ReporterTest : public testing::Test {
 protected:
  // A collector is configured (the reporter is on), but these tests upload nothing.
  std::unique_ptr<CUsageReporter> MakeReporter(std::optional<std::string> collector = "http://127.0.0.1:9",
                                               size_t max_report_bytes = kMaxReportFileBytes) {
    UsageReporterSetup setup;
    setup.report_path = folder_.File(kReportFileName);
    setup.collector_url = std::move(collector);
    setup.head = TestHead();
    // The clock returns now_, so tests move time forward by adding to now_ instead of sleeping.
    setup.clock = [this] { return now_.load(); };
    setup.max_report_bytes = max_report_bytes;
    return std::make_unique<CUsageReporter>(std::move(setup));
  }
  std::vector<std::string> Lines() {
    // The trailing newline leaves an empty last piece, which is dropped so that the count equals
    // the number of lines.
    std::vector<std::string> lines = SplitOn(AnsiToUtf8(ReadWholeFile(folder_.File(kReportFileName))), "\n");
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  ScratchFolder folder_;
  std::atomic<std::time_t> now_{1767322800};
};

TEST_F(ReporterTest, DurationIsSecondsSinceTheLastStart) {
  auto reporter = MakeReporter();
  reporter->EndEvent("MirrorPcScreen");  // no start yet
  reporter->StartEvent("MirrorPcScreen", "first");
  now_ += 10;
  reporter->StartEvent("MirrorPcScreen", "second");  // a later start replaces the earlier
  now_ += 75;
  reporter->EndEvent("MirrorPcScreen");
  now_ += 5;
  reporter->EndEvent("MirrorPcScreen");  // the start stays
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(SplitOn(lines[0], "|")[4], "0");
  EXPECT_EQ(SplitOn(lines[1], "|")[2], "first");
  EXPECT_EQ(SplitOn(lines[3], "|")[2], "");
  EXPECT_EQ(SplitOn(lines[3], "|")[4], "75");
  EXPECT_EQ(SplitOn(lines[4], "|")[4], "80");
  // The end's time is the moment of that call, which is now_ minus the 5 seconds added afterwards.
  EXPECT_EQ(SplitOn(lines[3], "|")[3], LocalTimeText(now_ - 5));
}

TEST_F(ReporterTest, FileIsAnsiText) {
  auto reporter = MakeReporter();
  reporter->StartEvent("VisitHelpPage", "帮助");
  const std::string raw = ReadWholeFile(folder_.File(kReportFileName));
  EXPECT_NE(raw.find("\xB0\xEF\xD6\xFA"), std::string::npos);  // 帮助 in GBK
  EXPECT_EQ(raw.back(), '\n');
}

// Two threads times 300 iterations times two lines gives 1200 lines. Five fields in every line
// shows that no two writes were interleaved.
TEST_F(ReporterTest, EventsFromTwoThreadsKeepEveryLineWhole) {
  auto reporter = MakeReporter();
  constexpr int kEvents = 300;
  auto raise = [&reporter](const std::string& id) {
    for (int i = 0; i < kEvents; ++i) {
      // i % 7 spreads each thread over seven ids, so starts and ends of different events are mixed
      // together.
      reporter->StartEvent(id + std::to_string(i % 7), "param");
      reporter->EndEvent(id + std::to_string(i % 7));
    }
  };
  std::thread ui(raise, "MirrorPcScreen");
  std::thread phone(raise, "RecvPhoneMirror");
  ui.join();
  phone.join();
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 4u * kEvents);
  for (const std::string& line : lines) EXPECT_EQ(SplitOn(line, "|").size(), 5u) << line;
}

TEST_F(ReporterTest, WithoutCollectorNothingIsRecordedOrSent) {
  auto reporter = MakeReporter(std::nullopt);
  EXPECT_FALSE(reporter->IsOn());
  for (int i = 0; i < 100; ++i) {
    reporter->StartEvent("ClickMainMenu", "");
    reporter->EndEvent("ClickMainMenu");
  }
  EXPECT_FALSE(std::filesystem::exists(folder_.File(kReportFileName)));
  EXPECT_FALSE(reporter->StartReportUpload());
  // A file left by an earlier run with a collector stays untouched and unsent.
  WriteWholeFile(folder_.File(kReportFileName), "event|start_x||t|0\n");
  reporter->StartEvent("ClickMainMenu", "");
  EXPECT_FALSE(reporter->StartReportUpload());
  EXPECT_FALSE(reporter->UploadReport());
  // Still one line: the start raised after the file was written was not appended.
  EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(ReporterTest, FileStopsGrowingAtItsLimit) {
  // With a 19-character time like those above, each line here is at most 59 bytes
  // (5+1+20+1+9+1+19+1+1+1). A file that stops at the last whole line that fits is therefore over
  // 940 bytes.
  constexpr size_t kLimit = 1000;
  auto reporter = MakeReporter("http://127.0.0.1:9", kLimit);
  for (int i = 0; i < 200; ++i) reporter->StartEvent("MirrorPcScreen", "param " + std::to_string(i));
  const std::string content = ReadWholeFile(folder_.File(kReportFileName));
  EXPECT_LE(content.size(), kLimit);
  EXPECT_GT(content.size(), kLimit - 60);  // filled up to the last line that fitted
  const std::vector<std::string> lines = Lines();
  for (const std::string& line : lines) EXPECT_EQ(SplitOn(line, "|").size(), 5u) << line;
  // At the limit, new lines are dropped rather than old ones removed.
  EXPECT_EQ(SplitOn(lines.front(), "|")[2], "param 0");  // the oldest events are kept
}

}  // namespace
}  // namespace vantrel::services
