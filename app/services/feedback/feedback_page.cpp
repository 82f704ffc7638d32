/*
 * Drives the question-submit page: it keeps the chosen category, checks the form on a submit
 * click, sends through the FeedbackSubmitter when there is one or else through the blocking
 * submit_, and switches the view by the result.
 */
#include "app/services/feedback/feedback_page.h"

namespace vantrel::services {

FeedbackPage::FeedbackPage(FeedbackPageView& view, UiPoster post_to_ui, FeedbackSubmitter::SubmitFunction submit)
    : view_(view), submitter_(std::make_unique<FeedbackSubmitter>(std::move(post_to_ui), std::move(submit))) {}

void FeedbackPage::OnCategoryChanged(int category_index) {
  // Any index outside the list, e.g. 6, counts as no choice (-1).
  if (category_index < 0 || category_index >= static_cast<int>(kFeedbackCategories.size())) category_index = -1;
  category_index_ = category_index;
  // Only "其它问题？" asks for a description; text already typed stays and is still sent.
  view_.SetDescriptionEnabled(category_index_ == static_cast<int>(kOtherProblemCategory));
}

FeedbackSubmitOutcome FeedbackPage::OnSubmitClicked(const std::string& description, const std::string& contact) {
  // Checked first, so a click during a running submission neither validates nor starts another.
  if (Submitting()) return FeedbackSubmitOutcome::kSubmitting;
  if (category_index_ < 0) {
    view_.OpenCategoryList();
    return FeedbackSubmitOutcome::kNeedsCategory;
  }
  view_.ShowBoxesInDisplayMode();
  if (category_index_ == static_cast<int>(kOtherProblemCategory) && description.empty()) {
    view_.EditDescriptionWithFocus();
    return FeedbackSubmitOutcome::kNeedsDescription;
  }
  const std::string category = kFeedbackCategories[static_cast<size_t>(category_index_)];
  // Only the UiPoster constructor creates submitter_; without it the blocking submit_ runs right
  // here.
  if (submitter_) {
    submitter_->Submit(category, description, contact, [this](FeedbackResult result) { OnSubmitFinished(result); });
    view_.SetSubmitting(true);
    return FeedbackSubmitOutcome::kSubmitting;
  }
  const bool sent = submit_(category, description, contact);
  // The blocking submitter gives only a bool, so every failure is reported as kNotAccepted.
  OnSubmitFinished(sent ? FeedbackResult::kSent : FeedbackResult::kNotAccepted);
  return sent ? FeedbackSubmitOutcome::kSent : FeedbackSubmitOutcome::kFailed;
}

void FeedbackPage::OnSubmitFinished(FeedbackResult result) {
  // Only the threaded path told the view that a submission started.
  if (submitter_) view_.SetSubmitting(false);
  if (result != FeedbackResult::kSent) {
    view_.ShowSubmitMessage(FeedbackResultMessage(result));
    return;
  }
  view_.ClearBoxes();
  view_.ShowResultView();
  showing_result_ = true;
}

void FeedbackPage::OnBackClicked() {
  view_.ShowFormView();
  showing_result_ = false;
}

}  // namespace vantrel::services
