/*
 * Tests the feedback pieces without a network: the text builder, the box input filters, the page's
 * decisions against a strict mock view, and the asynchronous submitter. In the first page tests
 * the page gets a synchronous sender that returns a bool. The later tests give it a UiPoster and a
 * worker function that receives a stop flag and returns a FeedbackResult. Worker results come back
 * only as functions posted to UiQueue, and RunUntil runs them on the test's own thread. That is
 * how the tests check which thread ran the service and which thread received the result.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "app/services/feedback/feedback.h"
#include "app/services/feedback/feedback_page.h"
#include "app/services/feedback/feedback_submitter.h"

namespace vantrel::services {
namespace {

using testing::_;
using testing::StrictMock;

TEST(BuildFeedbackText, ExactShapeWithBareValues) {
  // Values go in bare, without quotes or escaping, so the quotes and comma of the description
  // appear verbatim; the CPU vendor fills both model fields, and the contact lands in contact_type
  // while contact_content stays empty.
  EXPECT_EQ(BuildFeedbackText({"GenuineIntel", "1.0.0.0", "经常投屏失败？", "it \"drops\", often", "13800000000"}),
            "{\"phone_type\":3,\"phone_model\":GenuineIntel,\"tv_model\":GenuineIntel,\"version_code\":1.0.0.0,"
            "\"feedback_type\":经常投屏失败？,\"feedback_content\":it \"drops\", often,"
            "\"contact_type\":13800000000,\"contact_content\":}");
  EXPECT_EQ(BuildFeedbackText({"", "", "找不到投屏电视？", "", ""}),
            "{\"phone_type\":3,\"phone_model\":,\"tv_model\":,\"version_code\":,\"feedback_type\":找不到投屏电视？,"
            "\"feedback_content\":,\"contact_type\":,\"contact_content\":}");
}

TEST(FeedbackBoxes, InputRules) {
  // Only digits are kept: "138-abc 0000" becomes "138" plus "0000", that is "1380000".
  EXPECT_EQ(ContactBoxText("138-abc 0000"), "1380000");
  std::string chinese;
  for (int i = 0; i < 600; ++i) chinese += "投";
  // The limit counts characters, not bytes: 600 three-byte UTF-8 characters are cut to 500, which
  // is 1500 bytes.
  EXPECT_EQ(DescriptionBoxText(chinese).size(), 500u * 3);
  EXPECT_EQ(DescriptionBoxText(std::string(501, 'x')), std::string(500, 'x'));
  EXPECT_EQ(DescriptionBoxText("short"), "short");
}

// Used under StrictMock, so any view call a test did not expect fails that test.
class MockView : public FeedbackPageView {
 public:
  MOCK_METHOD(void, OpenCategoryList, (), (override));
  MOCK_METHOD(void, ShowBoxesInDisplayMode, (), (override));
  MOCK_METHOD(void, EditDescriptionWithFocus, (), (override));
  MOCK_METHOD(void, SetDescriptionEnabled, (bool), (override));
  MOCK_METHOD(void, ClearBoxes, (), (override));
  MOCK_METHOD(void, ShowResultView, (), (override));
  MOCK_METHOD(void, ShowFormView, (), (override));
  MOCK_METHOD(void, SetSubmitting, (bool), (override));
  MOCK_METHOD(void, ShowSubmitMessage, (const std::string&), (override));
};

// The arguments of the last send and the number of sends so far.
struct Sent {
  int calls = 0;
  std::string category, description, contact;
};

class FeedbackPageTest : public testing::Test {
 protected:
  // The stub sender records what the page passed and answers with service_accepts as the service's
  // verdict.
  FeedbackPage MakePage(bool service_accepts) {
    return FeedbackPage(view_, [this, service_accepts](const std::string& c, const std::string& d,
                                                       const std::string& n) {
      sent_ = {sent_.calls + 1, c, d, n};
      return service_accepts;
    });
  }
  StrictMock<MockView> view_;
  Sent sent_;
};

TEST_F(FeedbackPageTest, NoCategoryOpensTheListAndSendsNothing) {
  FeedbackPage page = MakePage(true);
  EXPECT_CALL(view_, OpenCategoryList());
  // Without a chosen category the page opens the list and sends nothing.
  EXPECT_EQ(page.OnSubmitClicked("text", "123"), FeedbackSubmitOutcome::kNeedsCategory);
  EXPECT_EQ(sent_.calls, 0);
}

TEST_F(FeedbackPageTest, OtherProblemNeedsADescription) {
  FeedbackPage page = MakePage(true);
  EXPECT_CALL(view_, SetDescriptionEnabled(true));
  // Choosing the other-problem category enables the description box.
  page.OnCategoryChanged(static_cast<int>(kOtherProblemCategory));
  EXPECT_CALL(view_, ShowBoxesInDisplayMode());
  EXPECT_CALL(view_, EditDescriptionWithFocus());
  // For this category an empty description moves the focus to the description box and blocks the
  // send.
  EXPECT_EQ(page.OnSubmitClicked("", "123"), FeedbackSubmitOutcome::kNeedsDescription);
  EXPECT_EQ(sent_.calls, 0);

  EXPECT_CALL(view_, ShowBoxesInDisplayMode());
  EXPECT_CALL(view_, ClearBoxes());
  EXPECT_CALL(view_, ShowResultView());
  // A successful send clears the boxes and shows the result view; the category is sent as its
  // display text.
  EXPECT_EQ(page.OnSubmitClicked("crashes", "123"), FeedbackSubmitOutcome::kSent);
  EXPECT_EQ(sent_.category, "其它问题？");
  EXPECT_EQ(sent_.description, "crashes");
  EXPECT_TRUE(page.ShowingResult());

  EXPECT_CALL(view_, ShowFormView());
  // Back leaves the result view for the form.
  page.OnBackClicked();
  EXPECT_FALSE(page.ShowingResult());
}

TEST_F(FeedbackPageTest, OtherCategoriesSendEmptyTextsAndKeepTheFormOnFailure) {
  FeedbackPage page = MakePage(false);
  // Category 0 disables the description box.
  EXPECT_CALL(view_, SetDescriptionEnabled(false));
  page.OnCategoryChanged(0);
  EXPECT_CALL(view_, ShowBoxesInDisplayMode());
  // No ClearBoxes, no ShowResultView: the strict mock fails on either. The user is told.
  EXPECT_CALL(view_, ShowSubmitMessage(FeedbackResultMessage(FeedbackResult::kNotAccepted)));
  // A refusing sender gives kFailed and the not-accepted message, and the form stays.
  EXPECT_EQ(page.OnSubmitClicked("", ""), FeedbackSubmitOutcome::kFailed);
  EXPECT_EQ(sent_.calls, 1);
  EXPECT_EQ(sent_.category, "找不到投屏电视？");
  EXPECT_EQ(sent_.description, "");
  EXPECT_EQ(sent_.contact, "");
  EXPECT_FALSE(page.ShowingResult());
}

TEST_F(FeedbackPageTest, OutOfRangeCategoryCountsAsNone) {
  FeedbackPage page = MakePage(true);
  EXPECT_CALL(view_, SetDescriptionEnabled(false));
  // Index 6 is out of range, so it disables the description and counts as no category.
  page.OnCategoryChanged(6);
  EXPECT_CALL(view_, OpenCategoryList());
  EXPECT_EQ(page.OnSubmitClicked("x", ""), FeedbackSubmitOutcome::kNeedsCategory);
}

// A UI thread's queue without a toolkit: workers post, the test's own thread
// runs what was posted (plain locking, so ThreadSanitizer sees all of it).
class UiQueue {
 public:
  UiPoster Poster() {
    // Pushes under the lock and wakes RunUntil, so functions from any worker thread end up on the
    // test's thread.
    return [this](std::function<void()> function) {
      std::lock_guard lock(mutex_);
      posted_.push_back(std::move(function));
      wake_.notify_all();
    };
  }
  // Runs posted functions on the calling thread until `done`, at most `timeout`.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    // The deadline is fixed once, so the whole call waits at most timeout however many functions
    // run.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      std::unique_lock lock(mutex_);
      // The wait fails only at the deadline with nothing queued; returning done() then still
      // counts a completion from the last function run.
      if (!wake_.wait_until(lock, end, [this] { return !posted_.empty(); })) return done();
      std::function<void()> next = std::move(posted_.front());
      posted_.pop_front();
      // The lock is released before running, so the function can post again without deadlocking.
      lock.unlock();
      next();
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  // Posted functions run in the order they were posted.
  std::deque<std::function<void()>> posted_;
};

TEST(FeedbackSubmitter, RunsOffTheCallersThreadAndDeliversOnIt) {
  UiQueue ui;
  const std::thread::id ui_thread = std::this_thread::get_id();
  // The worker blocks on this until the test releases it, which proves Submit returns while the
  // service is still working.
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> ran_on_ui_thread{false};
  FeedbackSubmitter submitter(ui.Poster(), [&](const std::string&, const std::string&, const std::string&,
                                               const std::atomic<bool>&) {
    ran_on_ui_thread = std::this_thread::get_id() == ui_thread;
    released.wait();  // a slow service
    return FeedbackResult::kSent;
  });
  std::vector<FeedbackResult> results;
  bool delivered_on_ui_thread = true;
  const auto done = [&](FeedbackResult result) {
    results.push_back(result);
    delivered_on_ui_thread = delivered_on_ui_thread && std::this_thread::get_id() == ui_thread;
  };
  EXPECT_TRUE(submitter.Submit("a", "b", "c", done));  // returns while the service still works
  EXPECT_TRUE(submitter.Busy());
  // While one submission runs, another is refused and starts nothing.
  EXPECT_FALSE(submitter.Submit("a", "b", "c", done));  // one at a time
  release.set_value();
  // The result arrives only when the test thread runs what the worker posted.
  ASSERT_TRUE(ui.RunUntil([&] { return !results.empty(); }));
  EXPECT_FALSE(submitter.Busy());
  EXPECT_TRUE(submitter.Submit("a", "b", "c", done));  // and the next one
  ASSERT_TRUE(ui.RunUntil([&] { return results.size() == 2; }));
  EXPECT_EQ(results, (std::vector<FeedbackResult>{FeedbackResult::kSent, FeedbackResult::kSent}));
  // The service function never ran on the thread that called Submit.
  EXPECT_FALSE(ran_on_ui_thread);
  EXPECT_TRUE(delivered_on_ui_thread);
}

TEST(FeedbackSubmitter, DestroyingItStopsTheSubmissionAndDropsItsResult) {
  UiQueue ui;
  std::atomic<bool> saw_stop{false};
  bool delivered = false;
  {
    FeedbackSubmitter submitter(ui.Poster(), [&](const std::string&, const std::string&, const std::string&,
                                                 const std::atomic<bool>& stop) {
      // The worker checks the stop flag every 5 ms for up to 10 s, so it ends early only when stop
      // is raised.
      for (int i = 0; i < 2000 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      saw_stop = stop.load();
      return FeedbackResult::kNotAccepted;
    });
    submitter.Submit("a", "b", "c", [&](FeedbackResult) { delivered = true; });
  }
  // Checked right after the submitter is destroyed, so destruction must raise stop and let the
  // worker see it.
  EXPECT_TRUE(saw_stop);
  // Running whatever the worker posted still does not call the callback, so a stopped submission's
  // result is dropped.
  ui.RunUntil([] { return false; }, std::chrono::milliseconds(100));  // runs what the worker posted
  EXPECT_FALSE(delivered);
}

TEST(FeedbackSubmitter, PageShowsWhySubmittingFailed) {
  UiQueue ui;
  StrictMock<MockView> view;
  FeedbackPage page(view, ui.Poster(),
                    [](const std::string&, const std::string&, const std::string&, const std::atomic<bool>&) {
                      return FeedbackResult::kNotConfigured;
                    });
  EXPECT_CALL(view, SetDescriptionEnabled(false));
  // Category 2 disables the description box.
  page.OnCategoryChanged(2);
  {
    // The view calls must come in exactly this order: display mode, submitting on, submitting off,
    // then the message.
    testing::InSequence order;
    EXPECT_CALL(view, ShowBoxesInDisplayMode());
    EXPECT_CALL(view, SetSubmitting(true));
    EXPECT_CALL(view, SetSubmitting(false));
    EXPECT_CALL(view, ShowSubmitMessage(FeedbackResultMessage(FeedbackResult::kNotConfigured)));
  }
  // The page answers kSubmitting at once, and the message comes only after the queue runs.
  EXPECT_EQ(page.OnSubmitClicked("", ""), FeedbackSubmitOutcome::kSubmitting);
  ASSERT_TRUE(ui.RunUntil([&] { return !page.Submitting(); }));
  EXPECT_FALSE(page.ShowingResult());
}

}  // namespace
}  // namespace vantrel::services
