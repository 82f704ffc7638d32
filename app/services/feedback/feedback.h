// The text posted to the feedback service and the exchange that posts it.
#pragma once

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "app/services/http/http_response.h"

namespace vantrel::services {

// The category list's caption and items, in order; the last one requires a description.
inline constexpr const char* kFeedbackCategoryCaption = "请选择";
inline constexpr std::array<const char*, 6> kFeedbackCategories = {
    "找不到投屏电视？", "经常投屏失败？", "投屏会自己断开？", "投屏出现花屏、卡顿？", "经常切换设备失败？", "其它问题？"};
inline constexpr size_t kOtherProblemCategory = kFeedbackCategories.size() - 1;
inline constexpr size_t kMaxDescriptionChars = 500;

struct FeedbackFields {
  std::string cpu_vendor;   // sent as phone_model and tv_model
  std::string app_version;  // version_code
  std::string category;     // feedback_type
  std::string description;  // feedback_content
  std::string contact;      // contact_type
};

// {"phone_type":3,"phone_model":<vendor>,"tv_model":<vendor>,"version_code":<ver>,
//  "feedback_type":<category>,"feedback_content":<description>,"contact_type":<contact>,
//  "contact_content":} — the values bare, unquoted and unescaped: the service
// expects exactly this shape. UTF-8; it goes out in the ANSI code page.
std::string BuildFeedbackText(const FeedbackFields& fields);

struct FeedbackService {
  std::optional<std::string> url;  // "http://" + host + "/?a=zilo_feedback"; nullopt = off
  std::string cpu_vendor;
  std::string app_version;
  const std::atomic<bool>* stop = nullptr;  // the usage reporter's stop flag
  HttpReadLimits read_limits;
};

// How one submission ended.
enum class FeedbackResult {
  kSent,           // the service answered with status "200"
  kNotConfigured,  // no feedback service address is configured: nothing was sent
  kUnreachable,    // the service could not be reached (name, connect or send failed)
  kNotAccepted,    // the text was sent but the service did not answer "200" in time
};

// What to tell the user about a result; empty for kSent.
std::string FeedbackResultMessage(FeedbackResult result);

// A feedback service address is configured (build configuration or
// VANTREL_FEEDBACK_HOST), so the question-submit page can send.
bool FeedbackAvailable();

// One attempt. Blocks for the exchange (connect up to 10 s, then the reader's
// passes, about 30 s at most), so callers on the UI thread use
// FeedbackSubmitter (feedback_submitter.h). A set stop flag ends it early.
FeedbackResult SubmitFeedbackForResult(const FeedbackService& service, const std::string& category,
                                       const std::string& description, const std::string& contact);
// The configured service with the process-wide usage reporter's facts, and
// the given stop flag (the usage reporter's when null).
FeedbackResult SubmitFeedbackForResult(const std::string& category, const std::string& description,
                                       const std::string& contact, const std::atomic<bool>* stop = nullptr);

// The same, true for kSent.
bool SubmitFeedback(const FeedbackService& service, const std::string& category, const std::string& description,
                    const std::string& contact);
bool SubmitFeedback(const std::string& category, const std::string& description, const std::string& contact);

// Input rules of the two boxes: the contact box keeps digits only; the
// description box stops at kMaxDescriptionChars characters (UTF-8 aware).
std::string ContactBoxText(std::string_view typed);
std::string DescriptionBoxText(std::string_view typed);

}  // namespace vantrel::services
