/*
 * Tests the text conversion between UTF-8 and GBK and the getters that build service URLs from
 * environment variables. A getter returns nullopt, switching that service off, when its variable
 * is empty or malformed. Each case sets its variable and unsets it afterwards, so no case sees
 * another's value.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/services/common/ansi_text.h"
#include "app/services/common/service_endpoints.h"

namespace vantrel::services {
namespace {

// Characters with no GBK form and cut UTF-8 sequences become "?". Bytes that are not GBK become
// U+FFFD, which is EF BF BD in UTF-8.
TEST(AnsiText, GbkBothWaysWithReplacements) {
  EXPECT_EQ(Utf8ToAnsi("plain ascii"), "plain ascii");
  EXPECT_EQ(Utf8ToAnsi("其它问题？"), "\xC6\xE4\xCB\xFC\xCE\xCA\xCC\xE2\xA3\xBF");
  EXPECT_EQ(AnsiToUtf8("\xC6\xE4\xCB\xFC\xCE\xCA\xCC\xE2\xA3\xBF"), "其它问题？");
  EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b");  // no GBK form
  EXPECT_EQ(Utf8ToAnsi("a\xE6\x8A" ), "a?");             // cut UTF-8 sequence
  EXPECT_EQ(AnsiToUtf8("x\xFFy"), "x\xEF\xBF\xBDy");      // not GBK
}

struct EndpointCase {
  const char* variable;
  const char* value;  // nullptr: unset
  // A function pointer lets one table cover all three getters.
  std::optional<std::string> (*getter)();
  std::optional<std::string> expected;
};

// Host values holding a slash, a question mark or CRLF give nullopt. The analytics URL must use
// http and have no path.
TEST(ServiceEndpoints, EnvironmentDecidesAndBadValuesSwitchOff) {
  const EndpointCase cases[] = {
      {"VANTREL_UPDATE_HOST", "127.0.0.1:8080", &UpdateBaseUrl, "http://127.0.0.1:8080/update/tarnel/"},
      {"VANTREL_UPDATE_HOST", "updates.example", &UpdateBaseUrl, "http://updates.example/update/tarnel/"},
      {"VANTREL_UPDATE_HOST", "", &UpdateBaseUrl, std::nullopt},
      {"VANTREL_UPDATE_HOST", "evil/path?x", &UpdateBaseUrl, std::nullopt},
      {"VANTREL_UPDATE_HOST", "host\r\nX: y", &UpdateBaseUrl, std::nullopt},
      {"VANTREL_FEEDBACK_HOST", "127.0.0.1:9", &FeedbackUrl, "http://127.0.0.1:9/?a=zilo_feedback"},
      {"VANTREL_FEEDBACK_HOST", "", &FeedbackUrl, std::nullopt},
      {"VANTREL_ANALYTICS_URL", "http://127.0.0.1:7001", &AnalyticsCollectorUrl, "http://127.0.0.1:7001"},
      {"VANTREL_ANALYTICS_URL", "https://127.0.0.1:7001", &AnalyticsCollectorUrl, std::nullopt},
      {"VANTREL_ANALYTICS_URL", "http://127.0.0.1:7001/x", &AnalyticsCollectorUrl, std::nullopt},
      {"VANTREL_ANALYTICS_URL", "", &AnalyticsCollectorUrl, std::nullopt},
  };
  for (const EndpointCase& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    ::setenv(c.variable, c.value, 1);
    EXPECT_EQ(c.getter(), c.expected);
    ::unsetenv(c.variable);
  }
}

TEST(ServiceEndpoints, AvailabilityLine) {
  ::setenv("VANTREL_UPDATE_HOST", "127.0.0.1:8080", 1);
  ::setenv("VANTREL_ANALYTICS_URL", "", 1);
  ::setenv("VANTREL_FEEDBACK_HOST", "", 1);
  // An empty variable counts as off, just as a malformed one does.
  EXPECT_EQ(ServiceAvailabilityText(), "services: update on, analytics off, feedback off");
  ::unsetenv("VANTREL_UPDATE_HOST");
  ::unsetenv("VANTREL_ANALYTICS_URL");
  ::unsetenv("VANTREL_FEEDBACK_HOST");
}

}  // namespace
}  // namespace vantrel::services
