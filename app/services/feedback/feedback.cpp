/*
 * Builds the feedback text, posts it once to the feedback service and maps the exchange to a
 * FeedbackResult; it also holds the two boxes' input rules. The process-wide overload fills a
 * FeedbackService from FeedbackUrl and the usage reporter, then calls the service overload; the
 * bool forms only compare with kSent.
 */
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
  // Appends "key":value with a comma unless last; the value goes in verbatim, e.g.
  // pair("phone_type", "3") appends "phone_type":3,.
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

std::string FeedbackResultMessage(FeedbackResult result) {
  switch (result) {
    case FeedbackResult::kSent: return {};
    case FeedbackResult::kNotConfigured: return "未配置反馈服务地址，无法提交反馈。";
    case FeedbackResult::kUnreachable: return "无法连接反馈服务，请检查网络后重试。";
    case FeedbackResult::kNotAccepted: return "反馈服务没有确认收到，请稍后重试。";
  }
  // Reached only for a value outside the enumerators; it gives an empty message, as kSent does.
  return {};
}

bool FeedbackAvailable() { return FeedbackUrl().has_value(); }

FeedbackResult SubmitFeedbackForResult(const FeedbackService& service, const std::string& category,
                                       const std::string& description, const std::string& contact) {
  // Without a URL nothing is built or looked up.
  if (!service.url) return FeedbackResult::kNotConfigured;
  const std::string text = Utf8ToAnsi(
      BuildFeedbackText({service.cpu_vendor, service.app_version, category, description, contact}));
  const UrlParts parts = ParseUrl(*service.url);
  const std::string address = ResolveHostAddress(parts.host);
  // An empty address means the name did not resolve; the result is the same as for a failed
  // connect or send.
  if (address.empty()) return FeedbackResult::kUnreachable;
  // PostToService takes a reference, so a service without a stop flag gets this static flag, which
  // is never set.
  static const std::atomic<bool> kNeverStop{false};
  const PostOutcome outcome = PostToService(address, parts.port, *service.url, parts.host, text,
                                            service.stop != nullptr ? *service.stop : kNeverStop,
                                            service.read_limits);
  if (!outcome.sent) return FeedbackResult::kUnreachable;
  if (!outcome.answered_ok) {
    SERVICE_LOG("feedback not accepted by %s", service.url->c_str());
    return FeedbackResult::kNotAccepted;
  }
  return FeedbackResult::kSent;
}

FeedbackResult SubmitFeedbackForResult(const std::string& category, const std::string& description,
                                       const std::string& contact, const std::atomic<bool>* stop) {
  FeedbackService service;
  service.url = FeedbackUrl();
  const std::shared_ptr<CUsageReporter> reporter = UsageReporter();
  if (reporter) {
    service.cpu_vendor = reporter->HeadInfo().model;
    service.app_version = reporter->HeadInfo().app_ver;
    service.stop = &reporter->StopFlag();
  }
  // An explicit flag replaces the reporter's; with neither, the service overload uses kNeverStop.
  if (stop != nullptr) service.stop = stop;
  return SubmitFeedbackForResult(service, category, description, contact);
}

bool SubmitFeedback(const FeedbackService& service, const std::string& category, const std::string& description,
                    const std::string& contact) {
  return SubmitFeedbackForResult(service, category, description, contact) == FeedbackResult::kSent;
}

bool SubmitFeedback(const std::string& category, const std::string& description, const std::string& contact) {
  return SubmitFeedbackForResult(category, description, contact) == FeedbackResult::kSent;
}

std::string ContactBoxText(std::string_view typed) {
  std::string digits;
  for (const char c : typed) {
    // Keeps ASCII digits only, e.g. "+86 138-0000" becomes "861380000".
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

std::string DescriptionBoxText(std::string_view typed) {
  size_t characters = 0;
  size_t i = 0;
  while (i < typed.size() && characters < kMaxDescriptionChars) {
    const auto lead = static_cast<unsigned char>(typed[i]);
    // The length comes from the UTF-8 lead byte (110xxxxx 2, 1110xxxx 3, 11110xxx 4); a
    // continuation or invalid byte counts as one character of its own.
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
    // A sequence cut off at the end is taken as far as it goes, so i never passes typed.size().
    if (i + length > typed.size()) length = typed.size() - i;
    i += length;
    ++characters;
  }
  // Cuts at a character boundary, e.g. 501 three-byte characters keep the first 500, 1500 bytes.
  return std::string(typed.substr(0, i));
}

}  // namespace vantrel::services
