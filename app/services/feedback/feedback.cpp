#include "app/services/feedback/feedback.h"

#include "app/services/analytics/usage_reporter.h"
#include "app/services/common/ansi_text.h"
#include "app/services/common/service_endpoints.h"
#include "app/services/common/service_log.h"
#include "app/services/http/http_exchange.h"
#include "app/services/http/url.h"

namespace vantrel::services {

std::string BuildFeedbackText(const FeedbackFields& fields) {
  std::string text = "{";
  auto pair = [&text](const char* key, std::string_view value, bool last = false) {
    text.append("\"").append(key).append("\":").append(value);
    if (!last) text.append(",");
  };
  pair("phone_type", "3");
  pair("phone_model", fields.cpu_vendor);
  pair("tv_model", fields.cpu_vendor);
  pair("version_code", fields.app_version);
  pair("feedback_type", fields.category);
  pair("feedback_content", fields.description);
  pair("contact_type", fields.contact);
  pair("contact_content", "", true);
  text.append("}");
  return text;
}

bool SubmitFeedback(const FeedbackService& service, const std::string& category, const std::string& description,
                    const std::string& contact) {
  if (!service.url) return false;
  const std::string text = Utf8ToAnsi(
      BuildFeedbackText({service.cpu_vendor, service.app_version, category, description, contact}));
  const UrlParts parts = ParseUrl(*service.url);
  const std::string address = ResolveHostAddress(parts.host);
  if (address.empty()) return false;
  static const std::atomic<bool> kNeverStop{false};
  const PostOutcome outcome = PostToService(address, parts.port, *service.url, parts.host, text,
                                            service.stop != nullptr ? *service.stop : kNeverStop,
                                            service.read_limits);
  if (!outcome.answered_ok) SERVICE_LOG("feedback not accepted by %s", service.url->c_str());
  return outcome.answered_ok;
}

bool SubmitFeedback(const std::string& category, const std::string& description, const std::string& contact) {
  FeedbackService service;
  service.url = FeedbackUrl();
  const std::shared_ptr<CUsageReporter> reporter = UsageReporter();
  if (reporter) {
    service.cpu_vendor = reporter->HeadInfo().model;
    service.app_version = reporter->HeadInfo().app_ver;
    service.stop = &reporter->StopFlag();
  }
  return SubmitFeedback(service, category, description, contact);
}

std::string ContactBoxText(std::string_view typed) {
  std::string digits;
  for (const char c : typed) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

std::string DescriptionBoxText(std::string_view typed) {
  size_t characters = 0;
  size_t i = 0;
  while (i < typed.size() && characters < kMaxDescriptionChars) {
    const auto lead = static_cast<unsigned char>(typed[i]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    if (i + length > typed.size()) length = typed.size() - i;
    i += length;
    ++characters;
  }
  return std::string(typed.substr(0, i));
}

}  // namespace vantrel::services
