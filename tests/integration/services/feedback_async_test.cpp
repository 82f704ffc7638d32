// The question-submit page in a real Qt event loop: the submission runs off
// the UI thread (the loop keeps turning while a slow service answers) and its
// result comes back on the UI thread, to a local feedback service.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/services/feedback/feedback_page.h"
#include "loopback_server.h"

namespace vantrel::services {
namespace {

using testing_support::LoopbackServer;
using testing_support::ScriptedAnswer;
using namespace std::chrono_literals;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "services_integration_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

UiPoster QtPoster(QObject* context) {
  return [context](std::function<void()> function) {
    QMetaObject::invokeMethod(context, std::move(function), Qt::QueuedConnection);
  };
}

// Turns the event loop until `done`, at most `timeout`.
bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeout.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Records what the page asks of the view, and on which thread.
class RecordingView : public FeedbackPageView {
 public:
  void OpenCategoryList() override { Note("open list"); }
  void ShowBoxesInDisplayMode() override {}
  void EditDescriptionWithFocus() override { Note("edit description"); }
  void SetDescriptionEnabled(bool) override {}
  void ClearBoxes() override { Note("clear"); }
  void ShowResultView() override { Note("result view"); }
  void ShowFormView() override { Note("form view"); }
  void SetSubmitting(bool submitting) override { Note(submitting ? "submitting" : "submitted"); }
  void ShowSubmitMessage(const std::string& text) override { Note("message " + text); }

  void Note(const std::string& what) {
    calls.push_back(what);
    if (QThread::currentThread() != App().thread()) off_ui_thread = true;
  }
  std::vector<std::string> calls;
  bool off_ui_thread = false;
};

class FeedbackAsyncTest : public ::testing::Test {
 protected:
  void SetUp() override { App(); }
  void TearDown() override { ::unsetenv("VANTREL_FEEDBACK_HOST"); }

  QObject context_;
  RecordingView view_;
};

TEST_F(FeedbackAsyncTest, SlowServiceDoesNotHoldTheUiAndTheResultComesBackOnIt) {
  // The service takes its time: the answer comes in pieces 300 ms apart.
  LoopbackServer service([](const std::string&) {
    return ScriptedAnswer{{"HTTP/1.1 200 OK\r\n", "Content-Length: 2\r\n\r\n", "ok"}, 300ms};
  });
  ::setenv("VANTREL_FEEDBACK_HOST", ("127.0.0.1:" + std::to_string(service.port())).c_str(), 1);
  ASSERT_TRUE(FeedbackAvailable());

  FeedbackPage page(view_, QtPoster(&context_));
  page.OnCategoryChanged(1);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(10);

  EXPECT_EQ(page.OnSubmitClicked("it drops", "138"), FeedbackSubmitOutcome::kSubmitting);
  EXPECT_TRUE(page.Submitting());
  EXPECT_EQ(view_.calls, std::vector<std::string>{"submitting"});
  // A second click while it runs starts nothing.
  EXPECT_EQ(page.OnSubmitClicked("it drops", "138"), FeedbackSubmitOutcome::kSubmitting);

  ASSERT_TRUE(RunLoopUntil([&] { return !page.Submitting(); }));
  EXPECT_GT(ticks, 5);  // the UI loop went on turning during the exchange
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"submitting", "submitted", "clear", "result view"}));
  EXPECT_FALSE(view_.off_ui_thread);
  EXPECT_TRUE(page.ShowingResult());
  ASSERT_TRUE(service.WaitForRequests(1));
  EXPECT_EQ(service.Requests().size(), 1u);
  EXPECT_NE(service.Requests()[0].find("POST http://127.0.0.1:" + std::to_string(service.port()) +
                                       "/?a=zilo_feedback HTTP/1.1\r\n"),
            std::string::npos);
}

TEST_F(FeedbackAsyncTest, WithoutAServiceTheUserIsToldSo) {
  ::setenv("VANTREL_FEEDBACK_HOST", "", 1);
  EXPECT_FALSE(FeedbackAvailable());
  FeedbackPage page(view_, QtPoster(&context_));
  page.OnCategoryChanged(0);
  EXPECT_EQ(page.OnSubmitClicked("", ""), FeedbackSubmitOutcome::kSubmitting);
  ASSERT_TRUE(RunLoopUntil([&] { return !page.Submitting(); }));
  EXPECT_EQ(view_.calls, (std::vector<std::string>{"submitting", "submitted",
                                                   "message " + FeedbackResultMessage(FeedbackResult::kNotConfigured)}));
  EXPECT_FALSE(page.ShowingResult());
}

TEST_F(FeedbackAsyncTest, ClosingThePageDuringASubmissionEndsItWithoutAResult) {
  // A service that takes the request and never answers.
  LoopbackServer silent([](const std::string&) { return ScriptedAnswer{{}, 0ms, false}; });
  ::setenv("VANTREL_FEEDBACK_HOST", ("127.0.0.1:" + std::to_string(silent.port())).c_str(), 1);
  {
    FeedbackPage page(view_, QtPoster(&context_));
    page.OnCategoryChanged(0);
    EXPECT_EQ(page.OnSubmitClicked("", ""), FeedbackSubmitOutcome::kSubmitting);
    RunLoopUntil([] { return false; }, 200ms);  // the request goes out; no answer comes
  }  // the page goes: the exchange stops at its next pass and nothing is delivered later
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(view_.calls, std::vector<std::string>{"submitting"});
}

}  // namespace
}  // namespace vantrel::services
