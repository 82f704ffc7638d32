// The question-submit page's logic: which view shows, what a submit does.
// The about dialog implements FeedbackPageView with its skinned controls.
#pragma once

#include <functional>
#include <string>

namespace vantrel::services {

class FeedbackPageView {
 public:
  virtual ~FeedbackPageView() = default;
  virtual void OpenCategoryList() = 0;             // drop the category list down
  virtual void ShowBoxesInDisplayMode() = 0;       // each box shows its hint when empty
  virtual void EditDescriptionWithFocus() = 0;     // description box in editing mode, keyboard focus
  virtual void SetDescriptionEnabled(bool enabled) = 0;
  virtual void ClearBoxes() = 0;
  virtual void ShowResultView() = 0;  // hide the form, show the thank-you picture and the back control
  virtual void ShowFormView() = 0;
};

enum class FeedbackSubmitOutcome { kNeedsCategory, kNeedsDescription, kSent, kFailed };

class FeedbackPage {
 public:
  using Submitter = std::function<bool(const std::string& category, const std::string& description,
                                       const std::string& contact)>;

  FeedbackPage(FeedbackPageView& view, Submitter submit) : view_(view), submit_(std::move(submit)) {}

  // Index into kFeedbackCategories; -1 while nothing is chosen.
  void OnCategoryChanged(int category_index);
  // The boxes' current texts. A failure leaves the form and its texts as they are.
  FeedbackSubmitOutcome OnSubmitClicked(const std::string& description, const std::string& contact);
  void OnBackClicked();

  bool ShowingResult() const { return showing_result_; }
  int CategoryIndex() const { return category_index_; }

 private:
  FeedbackPageView& view_;
  Submitter submit_;
  int category_index_ = -1;
  bool showing_result_ = false;
};

}  // namespace vantrel::services
