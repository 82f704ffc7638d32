// The controller across threads: statuses raised on the engine's threads
// reach the window on the UI thread and return once it has reacted; engine
// calls run on the command worker while the UI thread stays free; the
// window going away never waits for a thread that waits for the window.
// Run under TSan (label threaded).
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

#include "tests/integration/app/controller_fixture.h"
#include "tests/integration/app/controller_rig.h"

namespace vantrel {
namespace {

using testing::ControllerRig;
using testing::FakeUiThread;
using testing::Receiver;
using Strings = std::vector<std::string>;

const CastDevice kLiving = Receiver("Living room", "10.0.0.2", 5000, 7000, 54000);
const CastDevice kStudy = Receiver("Study", "10.0.0.3", 5001, 7001, 54001);

using ControllerThreadsTest = testing::StoreTest;

TEST(UiThreadTest, InvokeRunsOnTheUiThreadAndWaits) {
  FakeUiThread ui;
  const std::thread::id ui_id = std::this_thread::get_id();
  std::thread::id ran_on;
  std::atomic<bool> returned{false};
  std::jthread other([&] {
    EXPECT_FALSE(ui.OnUiThread());
    EXPECT_TRUE(ui.Invoke([&] { ran_on = std::this_thread::get_id(); }));
    returned = true;
  });
  EXPECT_FALSE(returned.load());  // nothing ran yet: it waits for the UI thread
  ASSERT_TRUE(ui.RunUntil([&] { return returned.load(); }));
  EXPECT_EQ(ran_on, ui_id);

  // On the UI thread itself the call is direct.
  bool direct = false;
  EXPECT_TRUE(ui.Invoke([&] { direct = true; }));
  EXPECT_TRUE(direct);
}

TEST(UiThreadTest, CloseReleasesWaitersWithoutRunningTheirTasks) {
  FakeUiThread ui;
  std::atomic<int> ran{0};
  std::promise<bool> result;
  std::jthread waiter([&] { result.set_value(ui.Invoke([&] { ++ran; })); });
  // Close instead of running the task (delivered by now, or refused at once).
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ui.Close();
  EXPECT_FALSE(result.get_future().get());
  ui.RunPending();  // a delivered task that is run late does nothing
  ui.Post([&] { ++ran; });
  ui.RunPending();
  EXPECT_FALSE(ui.Invoke([&] { ++ran; }));
  EXPECT_EQ(ran.load(), 0);
}

TEST_F(ControllerThreadsTest, StatusesFromEngineThreadsReachTheWindowSynchronously) {
  ControllerRig rig;
  rig.c().OnInitDialog();
  // The receiver table changes on the engine's browse thread: the notice
  // returns only once the list shows the change.
  std::atomic<bool> discovered{false};
  std::jthread browse([&] {
    rig.Discover({kLiving, kStudy});
    discovered = true;
  });
  ASSERT_TRUE(rig.ui.RunUntil([&] { return discovered.load(); }));
  EXPECT_EQ(rig.view.rows.size(), 2u);

  rig.c().OnReceiverRowClicked(0);
  rig.Click(control::kModeMediaFile);
  rig.mutable_state().selected = {"10.0.0.2", 5000, 7000, 54000};
  // Playback reports from the reverse channel's thread.
  const int codes[] = {TARNELS_STATUS_MEDIA_LOADING, TARNELS_STATUS_MEDIA_STOPPED, 509};
  for (const int code : codes) {
    std::atomic<bool> returned{false};
    std::jthread channel([&] {
      rig.engine.Raise(code);
      returned = true;
    });
    ASSERT_TRUE(rig.ui.RunUntil([&] { return returned.load(); }));
    if (code == TARNELS_STATUS_MEDIA_LOADING) {
      EXPECT_EQ(rig.state().cast_state, CastState::kCasting);
    }
    if (code == TARNELS_STATUS_MEDIA_STOPPED) {
      EXPECT_EQ(rig.state().cast_state, CastState::kIdle);
    }
  }
  EXPECT_EQ(rig.view.error_boxes, Strings{"509"});
  EXPECT_EQ(rig.view.off_thread_calls, 0);
}

TEST_F(ControllerThreadsTest, TheWindowStaysFreeWhileTheEngineConnects) {
  ControllerRig rig(CommandWorker::Mode::kThread);
  rig.c().OnInitDialog();
  rig.Discover({kLiving, kStudy});
  rig.c().OnReceiverRowClicked(0);

  std::latch connecting(1);
  std::latch release(1);
  std::thread::id start_thread;
  rig.engine.on_start = [&] {
    start_thread = std::this_thread::get_id();
    connecting.count_down();
    release.wait();
  };
  rig.Click(control::kCastButton);
  // The click returned at once: the window says it is connecting and is busy.
  EXPECT_EQ(rig.view.messages, Strings{"投屏连接中,请稍后...."});
  EXPECT_TRUE(rig.view.busy);
  connecting.wait();

  // Meanwhile the UI thread goes on: discovery changes are shown, other
  // commands are told to wait, the cast button does nothing.
  std::atomic<bool> discovered{false};
  std::jthread browse([&] {
    rig.Discover({kStudy, kLiving});
    discovered = true;
  });
  ASSERT_TRUE(rig.ui.RunUntil([&] { return discovered.load(); }));
  EXPECT_EQ(rig.view.rows[0].display_name, "Living room");
  rig.Click(control::kModeMediaFile);
  rig.Click(control::kCastButton);
  EXPECT_EQ(rig.state().cast_mode, CastMode::kPcScreen);
  EXPECT_EQ(rig.state().cast_state, CastState::kConnecting);

  release.count_down();
  ASSERT_TRUE(rig.ui.RunUntil([&] { return rig.state().cast_state == CastState::kCasting; }));
  EXPECT_NE(start_thread, std::this_thread::get_id());
  EXPECT_EQ(rig.view.LastMessage(), "投屏成功!");
  EXPECT_EQ(rig.engine.SessionCalls(), Strings{"startVantrel 10.0.0.2 5000 7000"});
  EXPECT_EQ(rig.view.off_thread_calls, 0);
}

TEST_F(ControllerThreadsTest, StatusRaisedInsideAnEngineCallOnTheWorker) {
  // stopMedia raises 602 on its caller's thread: here the worker, which
  // waits for the UI thread while the UI thread is free to answer.
  ControllerRig rig(CommandWorker::Mode::kThread);
  rig.engine.raise_paused_on_stop_media = true;
  rig.c().OnInitDialog();
  rig.Discover({kLiving});
  rig.c().OnReceiverRowClicked(0);
  rig.Click(control::kModeMediaFile);
  const std::filesystem::path clip = temp_.path() / "clip.mp4";
  testing::WriteFileBytes(clip, "x");
  rig.view.file_answer = clip.string();
  rig.Click(control::kMediaChooseButton);
  rig.Click(control::kCastButton);
  ASSERT_TRUE(rig.ui.RunUntil([&] { return rig.view.timers.contains(timer::kSettleCastButton); }));
  const Strings calls = rig.engine.SessionCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], "stopMedia");
  EXPECT_TRUE(calls[1].starts_with("startMedia 10.0.0.2 54000 http://"));
}

TEST_F(ControllerThreadsTest, TeardownNeverWaitsForAThreadThatWaitsForTheWindow) {
  // The engine's browse thread is in a 505 notice that waits for the UI
  // thread, and the worker's engine call waits for that notice to end. The
  // UI thread tears down without answering: closing the gate first releases
  // the notice, so the worker finishes and can be joined.
  ControllerRig rig(CommandWorker::Mode::kThread);
  rig.c().OnInitDialog();
  rig.Discover({kLiving});
  rig.c().OnReceiverRowClicked(0);

  std::latch in_start(1);
  std::promise<void> notice_done;
  std::shared_future<void> notice_ended = notice_done.get_future().share();
  rig.engine.on_start = [&] {
    in_start.count_down();
    notice_ended.wait();
  };
  rig.Click(control::kCastButton);
  in_start.wait();
  std::jthread browse([&] {
    rig.Discover({kLiving, kStudy});  // blocks until the window reacts or goes
    notice_done.set_value();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  rig.c().OnTeardown();  // returns: nothing waits in a circle
  browse.join();
  EXPECT_EQ(rig.engine.SessionCalls(),
            (Strings{"startVantrel 10.0.0.2 5000 7000", "stopVantrel", "stopMedia", "stopMDNSService"}));
}

TEST_F(ControllerThreadsTest, ExitWaitsForTheCommandBeforeIt) {
  ControllerRig rig(CommandWorker::Mode::kThread);
  rig.c().OnInitDialog();
  rig.Discover({kLiving});
  rig.c().OnReceiverRowClicked(0);
  std::latch release(1);
  rig.engine.on_start = [&] { release.wait(); };
  rig.Click(control::kCastButton);
  rig.c().ExitSequence();
  release.count_down();
  ASSERT_TRUE(rig.ui.RunUntil([&] { return !rig.view.end_results.empty(); }));
  // The cast that was starting is stopped by the exit that followed it.
  EXPECT_EQ(rig.engine.SessionCalls(),
            (Strings{"startVantrel 10.0.0.2 5000 7000", "stopVantrel", "stopVantrel", "stopMDNSService"}));
  EXPECT_EQ(rig.state().cast_state, CastState::kConnecting);
}

}  // namespace
}  // namespace vantrel
