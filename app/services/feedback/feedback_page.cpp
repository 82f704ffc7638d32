#include "app/services/feedback/feedback_page.h"

#include "app/services/feedback/feedback.h"

namespace vantrel::services {

void FeedbackPage::OnCategoryChanged(int category_index) {
  if (category_index < 0 || category_index >= static_cast<int>(kFeedbackCategories.size())) category_index = -1;
  category_index_ = category_index;
  // Only "其它问题？" asks for a description; text already typed stays and is still sent.
  view_.SetDescriptionEnabled(category_index_ == static_cast<int>(kOtherProblemCategory));
}

FeedbackSubmitOutcome FeedbackPage::OnSubmitClicked(const std::string& description, const std::string& contact) {
  if (category_index_ < 0) {
    view_.OpenCategoryList();
    return FeedbackSubmitOutcome::kNeedsCategory;
  }
  view_.ShowBoxesInDisplayMode();
  if (category_index_ == static_cast<int>(kOtherProblemCategory) && description.empty()) {
    view_.EditDescriptionWithFocus();
    return FeedbackSubmitOutcome::kNeedsDescription;
  }
  if (!submit_(kFeedbackCategories[static_cast<size_t>(category_index_)], description, contact)) {
    return FeedbackSubmitOutcome::kFailed;
  }
  view_.ClearBoxes();
  view_.ShowResultView();
  showing_result_ = true;
  return FeedbackSubmitOutcome::kSent;
}

void FeedbackPage::OnBackClicked() {
  view_.ShowFormView();
  showing_result_ = false;
}

}  // namespace vantrel::services
