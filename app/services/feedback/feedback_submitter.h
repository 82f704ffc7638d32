// Sends feedback off the UI thread and hands the result back on it.
//
// The exchange can take half a minute against a silent service, so it runs
// on a worker thread of its own; the result comes back through the poster the
// UI gives, which runs a function on the UI thread. With Qt that is
//   [context](std::function<void()> f) {
//     QMetaObject::invokeMethod(context, std::move(f), Qt::QueuedConnection);
//   }
// Create, use and destroy a FeedbackSubmitter on the UI thread. Destroying it
// stops a running exchange at its next pass, waits for the worker, and drops
// a result that was not delivered yet.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/services/feedback/feedback.h"

namespace vantrel::services {

// Runs a function on the UI thread, later.
using UiPoster = std::function<void(std::function<void()>)>;

class FeedbackSubmitter {
 public:
  using Done = std::function<void(FeedbackResult)>;
  // One blocking submission (runs on the worker); it ends early when stop is set.
  using SubmitFunction = std::function<FeedbackResult(const std::string& category, const std::string& description,
                                                      const std::string& contact, const std::atomic<bool>& stop)>;

  // Submits to the configured service (SubmitFeedbackForResult) unless told otherwise.
  explicit FeedbackSubmitter(UiPoster post_to_ui, SubmitFunction submit = {});
  ~FeedbackSubmitter();
  FeedbackSubmitter(const FeedbackSubmitter&) = delete;
  FeedbackSubmitter& operator=(const FeedbackSubmitter&) = delete;

  // Starts one submission; `done` runs on the UI thread with its result.
  // False (and nothing starts) while an earlier one has not delivered yet.
  bool Submit(const std::string& category, const std::string& description, const std::string& contact, Done done);
  // A submission is under way (until its result was delivered).
  bool Busy() const { return busy_; }

 private:
  UiPoster post_to_ui_;
  SubmitFunction submit_;
  // Cleared by the destructor on the UI thread; a delivery that comes later
  // (it also runs on the UI thread) sees it and does nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool busy_ = false;  // UI thread only
  std::atomic<bool> stop_{false};
  std::jthread worker_;
};

}  // namespace vantrel::services
