/*
 * Runs one submission at a time on a jthread and posts its result to the UI thread, where busy_ is
 * cleared and done runs unless the submitter was destroyed meanwhile.
 */
#include "app/services/feedback/feedback_submitter.h"

namespace vantrel::services {

FeedbackSubmitter::FeedbackSubmitter(UiPoster post_to_ui, SubmitFunction submit)
    : post_to_ui_(std::move(post_to_ui)), submit_(std::move(submit)) {
  if (!submit_) {
    submit_ = [](const std::string& category, const std::string& description, const std::string& contact,
                 const std::atomic<bool>& stop) {
      return SubmitFeedbackForResult(category, description, contact, &stop);
    };
  }
}

FeedbackSubmitter::~FeedbackSubmitter() {
  // Set before the join, so a running exchange ends at its next stop check.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  *alive_ = false;
}

bool FeedbackSubmitter::Submit(const std::string& category, const std::string& description,
                               const std::string& contact, Done done) {
  if (busy_) return false;
  busy_ = true;
  // busy_ is cleared only by the delivery, which the old thread posts as its last step, so this
  // join is brief.
  if (worker_.joinable()) worker_.join();  // the last one has delivered: its thread is ending
  worker_ = std::jthread([this, category, description, contact, done = std::move(done), alive = alive_] {
    const FeedbackResult result = submit_(category, description, contact, stop_);
    post_to_ui_([this, done, alive, result] {
      if (!*alive) return;
      busy_ = false;
      if (done) done(result);
    });
  });
  return true;
}

}  // namespace vantrel::services
