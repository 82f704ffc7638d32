// Feedback submission against a recording loopback service.
#include <gtest/gtest.h>

#include "app/services/common/ansi_text.h"
#include "app/services/feedback/feedback.h"
#include "loopback_server.h"

namespace vantrel::services {
namespace {

using testing_support::LoopbackServer;
using testing_support::ScriptedAnswer;

// Points the service at the loopback port through "localhost"; the fixed CPU vendor and version
// end up in the posted text, and url is optional so tests can clear it.
FeedbackService ServiceAt(const LoopbackServer& server) {
  FeedbackService service;
  service.url = "http://localhost:" + std::to_string(server.port()) + "/?a=zilo_feedback";
  service.cpu_vendor = "GenuineIntel";
  service.app_version = "1.0.0.0";
  service.read_limits.max_passes = 50;
  service.read_limits.wait_ms = 20;
  return service;
}

TEST(FeedbackSubmit, PostsTheTextAndReportsAcceptance) {
  LoopbackServer server(
      [](const std::string&) { return ScriptedAnswer{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}}; });
  const FeedbackService service = ServiceAt(server);
  EXPECT_TRUE(SubmitFeedback(service, "其它问题？", "a \"quoted\", text", "13800000000"));
  ASSERT_TRUE(server.WaitForRequests(1));
  const std::string request = server.Requests().at(0);
  // The expected body comes from the same builder, converted to ANSI, so this test checks the
  // transport and not the text's shape.
  const std::string text = Utf8ToAnsi(
      BuildFeedbackText({"GenuineIntel", "1.0.0.0", "其它问题？", "a \"quoted\", text", "13800000000"}));
  // The Host header carries only the host name, without the port.
  EXPECT_EQ(request.rfind("POST " + *service.url + " HTTP/1.1\r\nHost: localhost\r\n", 0), 0u) << request;
  // Content-Length counts the ANSI bytes, and the uncounted blank line follows the body.
  EXPECT_NE(request.find("Content-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text + "\r\n\r\n"),
            std::string::npos);
}

TEST(FeedbackSubmit, EachAnswerGivesItsResult) {
  // A 200 is accepted with or without a reason phrase, while a 500 or a negative Content-Length
  // counts as not accepted.
  const std::pair<const char*, FeedbackResult> cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", FeedbackResult::kSent},
      {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok", FeedbackResult::kSent},  // no reason phrase
      {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n", FeedbackResult::kNotAccepted},
      {"HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\nok", FeedbackResult::kNotAccepted},
  };
  for (const auto& [answer, result] : cases) {
    SCOPED_TRACE(answer);
    // Each case gets its own server, with the answer pointer copied into the handler.
    LoopbackServer server([answer = answer](const std::string&) { return ScriptedAnswer{{answer}}; });
    EXPECT_EQ(SubmitFeedbackForResult(ServiceAt(server), "经常投屏失败？", "", ""), result);
  }
}

TEST(FeedbackSubmit, UnconfiguredOrUnreachableServiceSaysSo) {
  LoopbackServer server(
      [](const std::string&) { return ScriptedAnswer{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}; });
  FeedbackService service = ServiceAt(server);
  // Without a URL, submission stops before any connection; the 200 ms wait below confirms the
  // server saw nothing.
  service.url.reset();
  EXPECT_EQ(SubmitFeedbackForResult(service, "经常投屏失败？", "", ""), FeedbackResult::kNotConfigured);
  EXPECT_FALSE(SubmitFeedback(service, "经常投屏失败？", "", ""));
  EXPECT_FALSE(server.WaitForRequests(1, std::chrono::milliseconds(200)));
  EXPECT_EQ(FeedbackResultMessage(FeedbackResult::kNotConfigured), "未配置反馈服务地址，无法提交反馈。");

  int closed_port = 0;
  {
    LoopbackServer gone([](const std::string&) { return ScriptedAnswer{}; });
    closed_port = gone.port();
  }
  // The port of a server that is already destroyed gives kUnreachable rather than kNotAccepted.
  service.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/?a=zilo_feedback";
  EXPECT_EQ(SubmitFeedbackForResult(service, "经常投屏失败？", "", ""), FeedbackResult::kUnreachable);
  // Every failure result has a message to show the user.
  for (const FeedbackResult failure :
       {FeedbackResult::kNotConfigured, FeedbackResult::kUnreachable, FeedbackResult::kNotAccepted}) {
    EXPECT_FALSE(FeedbackResultMessage(failure).empty());
  }
}

}  // namespace
}  // namespace vantrel::services
