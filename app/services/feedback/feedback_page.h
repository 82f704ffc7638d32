// The question-submit page's logic: which view shows, what a submit does.
// The about dialog implements FeedbackPageView with its skinned controls.
//
// A page built with a UiPoster sends off the UI thread (FeedbackSubmitter):
// a submit click returns kSubmitting at once, the view is told that a
// submission runs, and when the result is back (on the UI thread) the page
// either switches to its result view or tells the user why nothing was sent.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/services/feedback/feedback.h"
#include "app/services/feedback/feedback_submitter.h"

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
  // A submission runs (true) or has ended (false): the submit button should
  // show that and not take another click meanwhile.
  virtual void SetSubmitting(bool /*submitting*/) {}
  // Tells the user why the feedback was not sent (FeedbackResultMessage): no
  // service configured, service unreachable, or not accepted. The form keeps
  // the user's texts.
  virtual void ShowSubmitMessage(const std::string& /*text*/) {}
};

enum class FeedbackSubmitOutcome { kNeedsCategory, kNeedsDescription, kSent, kFailed, kSubmitting };

class FeedbackPage {
 public:
  using Submitter = std::function<bool(const std::string& category, const std::string& description,
                                       const std::string& contact)>;

  // Sends on the UI thread with `submit` (blocking); for callers that run the
  // exchange themselves.
  FeedbackPage(FeedbackPageView& view, Submitter submit) : view_(view), submit_(std::move(submit)) {}
  // Sends off the UI thread to the configured service (or with `submit`);
  // results come back through post_to_ui.
  FeedbackPage(FeedbackPageView& view, UiPoster post_to_ui, FeedbackSubmitter::SubmitFunction submit = {});
  // The page hands `this` to running submissions.
  FeedbackPage(const FeedbackPage&) = delete;
  FeedbackPage& operator=(const FeedbackPage&) = delete;

  // Index into kFeedbackCategories; -1 while nothing is chosen.
  void OnCategoryChanged(int category_index);
  // The boxes' current texts. A failure leaves the form and its texts as they
  // are and shows why. A click while a submission runs does nothing more.
  FeedbackSubmitOutcome OnSubmitClicked(const std::string& description, const std::string& contact);
  void OnBackClicked();

  bool ShowingResult() const { return showing_result_; }
  bool Submitting() const { return submitter_ && submitter_->Busy(); }
  int CategoryIndex() const { return category_index_; }

 private:
  void OnSubmitFinished(FeedbackResult result);

  FeedbackPageView& view_;
  Submitter submit_;
  int category_index_ = -1;
  bool showing_result_ = false;
  // Last, so that it stops and joins before the rest of the page goes.
  std::unique_ptr<FeedbackSubmitter> submitter_;
};

}  // namespace vantrel::services
