// The casting commands: the cast button in each mode and state, the mode
// buttons, choosing and switching receivers, one window, a media file.
#include <gtest/gtest.h>

#include "app/controller/local_address.h"
#include "app/controller/settings_store.h"
#include "app/controller/window_pick.h"
#include "tests/integration/app/controller_fixture.h"
#include "tests/integration/app/controller_rig.h"

namespace vantrel {
namespace {

using platform::RegistryValue;
using testing::ControllerRig;
using testing::Receiver;
using Strings = std::vector<std::string>;

// The numbers after the address are the ports given to Receiver. The first two appear in the
// startVantrel call and the last in startMedia.
const CastDevice kLiving = Receiver("Living room", "10.0.0.2", 5000, 7000, 54000);
const CastDevice kStudy = Receiver("Study", "10.0.0.3", 5001, 7001, 54001);
// The handles fit in 32 bits because the tracked-window registry value is compared as a uint32_t.
constexpr WindowHandle kEditor = 0x2a00007;
constexpr WindowHandle kPlayer = 0x2c00011;

// Builds on StoreTest; its temp_ folder holds the media files the tests create.
class ControllerCastingTest : public testing::StoreTest {
 protected:
  // A rig whose first receiver is chosen, in a mode.
  static void Ready(ControllerRig& rig, CastMode mode) {
    // Opens the dialog and offers two applications with one window each. It then discovers both
    // receivers and clicks row 0, so Living room is chosen. The mode button is found by indexing
    // with the CastMode value, which takes kPcScreen, kAppWindow and kMediaFile to be 0, 1 and 2.
    // Logs and calls are cleared so each test sees only its own actions.
    rig.c().OnInitDialog();
    rig.windows.entries = {{"Editor", {{kEditor, "notes.txt - Editor"}}}, {"Player", {{kPlayer, "Player"}}}};
    rig.Discover({kLiving, kStudy});
    rig.c().OnReceiverRowClicked(0);
    const int buttons[] = {control::kModePcScreen, control::kModeAppWindow, control::kModeMediaFile};
    rig.Click(buttons[static_cast<int>(mode)]);
    rig.view.ClearLog();
    rig.engine.ClearCalls();
  }
  static void PickEditor(ControllerRig& rig) {
    rig.Click(control::kAppWindowBoxOpens);
    // Position 0 is the Editor window, the first window of the first application.
    rig.c().OnWindowEntryPicked(0);
  }
  static std::optional<RegistryValue> TrackedWindow() {
    // Gives nullopt when either the key or the hwnd_to_track value is absent.
    const auto key = platform::RegistryKey::Open(kCaptureFilterKey);
    return key ? key->Read("hwnd_to_track") : std::nullopt;
  }
  std::string MediaFile(const std::string& name) {
    const std::filesystem::path path = temp_.path() / name;
    // The bytes are irrelevant, but the file must exist, because a deleted file is rejected when
    // casting.
    testing::WriteFileBytes(path, "media bytes");
    return path.string();
  }
  // Pushes a new file of that name, and the receiver reports it plays.
  std::string StartPushing(ControllerRig& rig, const std::string& name) {
    const std::string file = MediaFile(name);
    rig.view.file_answer = file;
    rig.Click(control::kMediaChooseButton);
    rig.Click(control::kCastButton);
    // Reporting media loading is what moves a push from idle to casting.
    rig.engine.Raise(TARNELS_STATUS_MEDIA_LOADING);
    return file;
  }
  static std::string UrlFor(const std::string& ip, const std::string& encoded_name) {
    // Port 8880 is fixed in every expected URL, and LocalAddressFor supplies the local address
    // used to reach that receiver.
    return "http://" + LocalAddressFor(ip) + ":8880/" + encoded_name;
  }
};

TEST_F(ControllerCastingTest, CastButtonStartsMirroring) {
  struct Case {
    const char* name;
    CastMode mode;
    bool pick_window;
    bool window_closed;
    std::deque<int> results;
    Strings calls;
    CastState state;
    Strings messages;
    Strings usage;
    bool remembered;
  };
  const std::string start = "startVantrel 10.0.0.2 5000 7000";
  // Start results are used one per startVantrel call. A result of 1 means the engine is busy, so
  // it is stopped and started again; after five busy answers the cast fails. A result of 506 is a
  // refusal: one stop and no retry. A closed window is stopped before any start, and with no
  // window picked nothing is called at all.
  const Case cases[] = {
      {"the screen", CastMode::kPcScreen, false, false, {0}, {start}, CastState::kCasting,
       {"投屏连接中,请稍后....", "投屏成功!"}, {"start MirrorPcScreen"}, true},
      {"engine still busy: one retry", CastMode::kPcScreen, false, false, {1, 0}, {start, "stopVantrel", start},
       CastState::kCasting, {"投屏连接中,请稍后....", "投屏成功!"}, {"start MirrorPcScreen"}, true},
      {"the engine stays busy", CastMode::kPcScreen, false, false, {1, 1, 1, 1, 1},
       {start, "stopVantrel", start, "stopVantrel", start, "stopVantrel", start, "stopVantrel", start, "stopVantrel"},
       CastState::kIdle, {"投屏连接中,请稍后....", "投屏失败,请重试"}, {"start MirrorPcScreen"}, false},
      {"the receiver refuses", CastMode::kPcScreen, false, false, {506}, {start, "stopVantrel"}, CastState::kIdle,
       {"投屏连接中,请稍后....", "投屏失败,请重试"}, {"start MirrorPcScreen"}, false},
      {"one window", CastMode::kAppWindow, true, false, {0}, {start}, CastState::kCasting,
       {"投屏连接中,请稍后....", "投屏成功!"}, {"start MirrorAppWindow notes.txt - Editor"}, true},
      {"the window closed before the start", CastMode::kAppWindow, true, true, {0}, {"stopVantrel"},
       CastState::kIdle, {"投屏失败,请重试"}, {}, false},
      {"no window picked", CastMode::kAppWindow, false, false, {0}, {}, CastState::kIdle, {"请先选择应用程序"}, {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh rig so no state carries over between cases.
    ControllerRig rig;
    Ready(rig, c.mode);
    if (c.pick_window) PickEditor(rig);
    if (c.window_closed) rig.windows.closed.insert(kEditor);
    rig.engine.start_results = c.results;
    // Usage events from Ready are dropped so only the cast click's events are compared.
    rig.usage.events.clear();

    rig.Click(control::kCastButton);

    // SessionCalls lists the engine calls made since the last ClearCalls, in order.
    EXPECT_EQ(rig.engine.SessionCalls(), c.calls);
    EXPECT_EQ(rig.state().cast_state, c.state);
    EXPECT_EQ(rig.view.messages, c.messages);
    EXPECT_EQ(rig.usage.Events(), c.usage);
    EXPECT_EQ(rig.params.GetRunParamText(kRunParamReceiverIp),
              c.remembered ? std::optional<std::string>("10.0.0.2") : std::nullopt);
    if (c.state == CastState::kCasting && c.mode == CastMode::kAppWindow) {
      // A successful window cast activates the chosen window twice.
      EXPECT_EQ(rig.windows.Activated(), (std::vector<WindowHandle>{kEditor, kEditor}));
    }
    // The cast button settles: checked exactly while casting, no animation.
    if (!c.calls.empty() && c.calls.front().starts_with("startVantrel")) {
      // Any start attempt leaves the button busy until the settle timer fires.
      EXPECT_TRUE(rig.view.busy);
      ASSERT_TRUE(rig.Fire(timer::kSettleCastButton));
      EXPECT_FALSE(rig.view.busy);
    }
    EXPECT_EQ(rig.view.Checked(control::kCastButton), c.state == CastState::kCasting);
  }
}

TEST_F(ControllerCastingTest, SecondClickStopsMirroring) {
  // Media mode is left out; stopping a push is covered by MediaPush.
  for (const CastMode mode : {CastMode::kPcScreen, CastMode::kAppWindow}) {
    ControllerRig rig;
    Ready(rig, mode);
    if (mode == CastMode::kAppWindow) PickEditor(rig);
    rig.Click(control::kCastButton);
    // Lets the first start settle before the second click.
    rig.Fire(timer::kSettleCastButton);
    rig.engine.ClearCalls();
    rig.usage.events.clear();
    rig.Click(control::kCastButton);
    // Stopping a cast issues only stopVantrel, with no retry or restart.
    EXPECT_EQ(rig.engine.SessionCalls(), Strings{"stopVantrel"});
    EXPECT_EQ(rig.state().cast_state, CastState::kIdle);
    EXPECT_FALSE(rig.view.Checked(control::kCastButton));
    // The usage end event names the mode that was being cast.
    EXPECT_EQ(rig.usage.Events(),
              Strings{mode == CastMode::kAppWindow ? "end MirrorAppWindow" : "end MirrorPcScreen"});
  }
}

TEST_F(ControllerCastingTest, ModeButtons) {
  ControllerRig rig;
  Ready(rig, CastMode::kAppWindow);
  PickEditor(rig);
  // Picking a window writes its handle to the registry as a 32-bit value.
  EXPECT_EQ(TrackedWindow(), RegistryValue{uint32_t{kEditor}});
  EXPECT_TRUE(rig.view.Visible(control::kAppWindowBox));
  EXPECT_FALSE(rig.view.Visible(control::kMediaFileBox));

  rig.Click(control::kCastButton);
  // Another mode while casting is refused; the buttons keep showing the mode in use.
  rig.Click(control::kLabelMediaFile);
  EXPECT_EQ(rig.view.LastMessage(), "正在投屏中,无法切换模式");
  EXPECT_EQ(rig.state().cast_mode, CastMode::kAppWindow);
  EXPECT_TRUE(rig.view.Checked(control::kModeAppWindow));
  EXPECT_FALSE(rig.view.Checked(control::kModeMediaFile));
  // The mode in use while casting keeps the window choice.
  rig.Click(control::kModeAppWindow);
  EXPECT_TRUE(rig.c().window_pick().HasChosenWindow());

  rig.Click(control::kCastButton);  // stop
  // Leaving application-window mode drops the chosen window and its registry value.
  rig.Click(control::kModePcScreen);
  EXPECT_EQ(rig.state().cast_mode, CastMode::kPcScreen);
  EXPECT_FALSE(rig.c().window_pick().HasChosenWindow());
  EXPECT_FALSE(TrackedWindow().has_value());  // the whole screen is cast again
  EXPECT_FALSE(rig.view.Visible(control::kAppWindowBox));
  EXPECT_TRUE(rig.view.Checked(control::kModePcScreen));

  rig.Click(control::kModeMediaFile);
  EXPECT_TRUE(rig.view.Visible(control::kMediaFileBox));
  EXPECT_FALSE(rig.view.Visible(control::kAppWindowBox));
  // Entering media mode shows an empty file box.
  EXPECT_EQ(rig.view.media_file, "");
}

// Clicking the media button again while pushing empties the box but leaves the push running.
TEST_F(ControllerCastingTest, SameModeWhilePushingResetsTheFileBox) {
  ControllerRig rig;
  Ready(rig, CastMode::kMediaFile);
  StartPushing(rig, "clip.mp4");
  ASSERT_EQ(rig.state().cast_state, CastState::kCasting);
  // The push started by StartPushing is still casting when the same mode is clicked.
  rig.Click(control::kModeMediaFile);
  EXPECT_EQ(rig.view.media_file, "");
  EXPECT_EQ(rig.state().cast_state, CastState::kCasting);
}

TEST_F(ControllerCastingTest, WindowBoxTitles) {
  // A window title is cut to 30 characters with "..." appended, and a title of exactly 30 stays
  // whole. The Chinese character used is 3 bytes in UTF-8, so 30 of them (90 bytes) staying whole
  // shows the count is in characters.
  const std::string thirty(30, 'a');
  std::string chinese31;
  for (int i = 0; i < 31; ++i) chinese31 += "窗";
  std::string chinese30;
  for (int i = 0; i < 30; ++i) chinese30 += "窗";
  EXPECT_EQ(BoxTitle(thirty), thirty);
  EXPECT_EQ(BoxTitle(thirty + "b"), thirty + "...");
  EXPECT_EQ(BoxTitle(chinese31), chinese30 + "...");
  EXPECT_EQ(BoxTitle(chinese30), chinese30);
  EXPECT_EQ(BoxTitle(""), "");

  ControllerRig rig;
  Ready(rig, CastMode::kAppWindow);
  // Entries are replaced after Ready, so the box shows these windows.
  rig.windows.entries = {{"Editor", {{1, "a"}, {2, thirty + "b"}}}, {"Player", {{3, "c"}}}};
  rig.Click(control::kAppWindowBoxOpens);
  // Positions count the windows of all applications in order.
  EXPECT_EQ(rig.view.box_entries, (Strings{"a", thirty + "...", "c"}));
  // Position 2 counts across applications: "a", the long title, then "c", whose handle is 3.
  rig.c().OnWindowEntryPicked(2);
  EXPECT_EQ(TrackedWindow(), RegistryValue{uint32_t{3}});
  // An empty desktop leaves the box as it was.
  rig.windows.entries.clear();
  rig.Click(control::kAppWindowBoxOpens);
  EXPECT_EQ(rig.view.box_entries.size(), 3u);
  // Outside application-window mode the box is not read.
  rig.Click(control::kModePcScreen);
  rig.windows.entries = {{"Other", {{9, "z"}}}};
  rig.Click(control::kAppWindowBoxOpens);
  EXPECT_EQ(rig.view.box_entries.size(), 3u);
}

// Each case picks from the box while the Editor window is being cast.
TEST_F(ControllerCastingTest, PickingWindowsWhileCasting) {
  struct Case {
    const char* name;
    int position;
    std::deque<bool> answers;
    bool closed;
    Strings calls_now;
    Strings questions;
    WindowHandle tracked_after;
    std::optional<std::string> restart_message;  // after timer 4
  };
  // The same window changes nothing. Another window asks to confirm, stops, and restarts on the
  // start timer after 1000 ms. A cancel keeps the Editor window. A window that closed in the
  // meantime ends the cast, and the tracked value stays the Editor window.
  const Case cases[] = {
      {"same window again", 0, {}, false, {}, {}, kEditor, std::nullopt},
      {"another window", 1, {true}, false, {"stopVantrel"}, {"切换到：\nPlayer"}, kPlayer, "切换成功!"},
      {"switch cancelled", 1, {false}, false, {}, {"切换到：\nPlayer"}, kEditor, std::nullopt},
      {"the other window closed", 1, {true}, true, {"stopVantrel"}, {"切换到：\nPlayer"}, kEditor, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerRig rig;
    Ready(rig, CastMode::kAppWindow);
    PickEditor(rig);
    rig.Click(control::kCastButton);
    rig.Fire(timer::kSettleCastButton);
    rig.engine.ClearCalls();
    rig.view.ClearLog();
    rig.view.confirm_answers = c.answers;
    // Marks Player closed so the switch to it fails.
    if (c.closed) rig.windows.closed.insert(kPlayer);

    rig.Click(control::kAppWindowBoxOpens);
    rig.c().OnWindowEntryPicked(c.position);

    EXPECT_EQ(rig.view.questions, c.questions);
    EXPECT_EQ(rig.engine.SessionCalls(), c.calls_now);
    EXPECT_EQ(TrackedWindow(), RegistryValue{uint32_t(c.tracked_after)});
    if (c.closed) {
      EXPECT_EQ(rig.view.messages, Strings{"投屏失败,请重试"});
      EXPECT_EQ(rig.state().cast_state, CastState::kIdle);
    }
    if (c.restart_message) {
      // The switch waits in the connecting state until the start timer fires.
      EXPECT_EQ(rig.state().cast_state, CastState::kConnecting);
      EXPECT_EQ(rig.view.timers[timer::kStartCasting], 1000);
      ASSERT_TRUE(rig.Fire(timer::kStartCasting));
      EXPECT_EQ(rig.engine.SessionCalls(), (Strings{"stopVantrel", "startVantrel 10.0.0.2 5000 7000"}));
      EXPECT_EQ(rig.view.LastMessage(), *c.restart_message);
      EXPECT_EQ(rig.state().cast_state, CastState::kCasting);
      EXPECT_EQ(rig.windows.Activated().back(), kPlayer);
    } else {
      // No restart is scheduled when no switch went ahead.
      EXPECT_FALSE(rig.view.timers.contains(timer::kStartCasting));
    }
  }
}

TEST_F(ControllerCastingTest, ChoosingReceivers) {
  ControllerRig rig;
  // Living room is row 0 and Study is row 1 here.
  Ready(rig, CastMode::kPcScreen);
  // Not casting: the row only moves to the top and is selected.
  rig.c().OnReceiverRowClicked(1);
  // The clicked row moves to the top, so Study is now row 0.
  EXPECT_EQ(rig.view.rows[0].display_name, "Study");
  EXPECT_EQ(rig.view.selected_row, 0);
  EXPECT_TRUE(rig.engine.SessionCalls().empty());
  EXPECT_TRUE(rig.view.questions.empty());

  rig.Click(control::kCastButton);
  rig.Fire(timer::kSettleCastButton);
  rig.engine.ClearCalls();
  rig.view.ClearLog();

  // Casting: a cancelled switch changes nothing.
  rig.view.confirm_answers = {false};
  // With Study on top, row 1 is now Living room.
  rig.c().OnReceiverRowClicked(1);
  EXPECT_EQ(rig.view.questions.back(), "切换到：\nLiving room");
  EXPECT_EQ(rig.view.rows[0].display_name, "Study");
  EXPECT_TRUE(rig.engine.SessionCalls().empty());

  // A confirmed switch stops, says it is connecting, and restarts a second later.
  rig.c().OnReceiverRowClicked(1);
  EXPECT_EQ(rig.view.rows[0].display_name, "Living room");
  EXPECT_EQ(rig.engine.SessionCalls(), Strings{"stopVantrel"});
  EXPECT_EQ(rig.view.LastMessage(), "投屏连接中,请稍后....");
  EXPECT_EQ(rig.view.timers[timer::kStartCasting], 1000);
  // Other commands wait for the switch to finish.
  rig.Click(control::kModeMediaFile);
  // The mode click during a pending switch is ignored.
  EXPECT_EQ(rig.state().cast_mode, CastMode::kPcScreen);
  // The old session is still ending when the restart comes: it waits for it.
  rig.engine.start_results = {1, 0};
  ASSERT_TRUE(rig.Fire(timer::kStartCasting));
  // The restart meets one busy answer, then succeeds: stop, start, stop, start.
  EXPECT_EQ(rig.engine.SessionCalls(), (Strings{"stopVantrel", "startVantrel 10.0.0.2 5000 7000", "stopVantrel",
                                                "startVantrel 10.0.0.2 5000 7000"}));
  EXPECT_EQ(rig.view.LastMessage(), "切换成功!");
  // The receiver switched to is the one remembered for the next start.
  EXPECT_EQ(rig.params.GetRunParamText(kRunParamReceiverIp), "10.0.0.2");
}

TEST_F(ControllerCastingTest, MediaPush) {
  ControllerRig rig;
  Ready(rig, CastMode::kMediaFile);
  // No file yet.
  rig.Click(control::kCastButton);
  // Casting with no file chosen only shows a prompt.
  EXPECT_EQ(rig.view.LastMessage(), "请先选择影音文件");
  // A cancelled file dialog changes nothing.
  rig.Click(control::kMediaChooseButton);
  EXPECT_TRUE(rig.view.file_filter.starts_with("常见媒体格式(*.avi;")) << rig.view.file_filter;
  EXPECT_EQ(rig.view.media_file, "");

  const std::string clip = MediaFile("my clip 视频.mp4");
  rig.view.file_answer = clip;
  rig.Click(control::kMediaChooseButton);
  EXPECT_EQ(rig.view.media_file, clip);
  // Choosing a file hands it to the media server before any cast.
  EXPECT_EQ(rig.media_server.served, clip);
  EXPECT_TRUE(rig.engine.SessionCalls().empty());

  rig.Click(control::kCastButton);
  // Spaces and the UTF-8 bytes of the file name are percent-encoded in the URL.
  const std::string url = UrlFor("10.0.0.2", "my%20clip%20%E8%A7%86%E9%A2%91.mp4");
  // A push always stops any earlier media before starting the new one.
  EXPECT_EQ(rig.engine.SessionCalls(), (Strings{"stopMedia", "startMedia 10.0.0.2 54000 " + url}));
  EXPECT_EQ(rig.c().media().media_url(), url);
  EXPECT_EQ(rig.usage.Events().back(), "start PostMedieaFile my clip 视频.mp4");
  // Casting only once the receiver reports playback.
  EXPECT_EQ(rig.state().cast_state, CastState::kIdle);
  // The settle timer waits up to 10000 ms for playback, and is re-armed at 200 ms once loading is
  // reported.
  EXPECT_EQ(rig.view.timers[timer::kSettleCastButton], 10000);
  EXPECT_TRUE(rig.view.busy);
  rig.engine.Raise(TARNELS_STATUS_MEDIA_LOADING);
  EXPECT_EQ(rig.state().cast_state, CastState::kCasting);
  EXPECT_EQ(rig.view.LastMessage(), "投屏成功!");
  EXPECT_EQ(rig.view.timers[timer::kSettleCastButton], 200);
  rig.Fire(timer::kSettleCastButton);
  EXPECT_TRUE(rig.view.Checked(control::kCastButton));

  rig.engine.ClearCalls();
  rig.Click(control::kCastButton);
  EXPECT_EQ(rig.engine.SessionCalls(), Strings{"stopMedia"});
  EXPECT_EQ(rig.state().cast_state, CastState::kIdle);
  EXPECT_EQ(rig.usage.Events().back(), "end PostMedieaFile");
}

TEST_F(ControllerCastingTest, MediaPushFailures) {
  {
    SCOPED_TRACE("the receiver refuses the URL");
    ControllerRig rig;
    Ready(rig, CastMode::kMediaFile);
    rig.view.file_answer = MediaFile("clip.mp4");
    rig.Click(control::kMediaChooseButton);
    // A startMedia result of -2 makes the push fail at once.
    rig.engine.media_results = {-2};
    rig.Click(control::kCastButton);
    EXPECT_EQ(rig.view.LastMessage(), "投屏失败,请重试");
    // A failed push settles on the short 200 ms timer.
    EXPECT_EQ(rig.view.timers[timer::kSettleCastButton], 200);
    rig.Fire(timer::kSettleCastButton);
    EXPECT_FALSE(rig.view.busy);
    EXPECT_EQ(rig.state().cast_state, CastState::kIdle);
  }
  {
    SCOPED_TRACE("the file was deleted after it was chosen");
    ControllerRig rig;
    Ready(rig, CastMode::kMediaFile);
    const std::string clip = MediaFile("gone.mp4");
    rig.view.file_answer = clip;
    rig.Click(control::kMediaChooseButton);
    std::filesystem::remove(clip);
    rig.Click(control::kCastButton);
    // A missing file clears the box and calls nothing on the engine.
    EXPECT_EQ(rig.view.LastMessage(), "文件不存在,请重新选择");
    EXPECT_EQ(rig.view.media_file, "");
    EXPECT_TRUE(rig.engine.SessionCalls().empty());
    EXPECT_FALSE(rig.view.busy);
  }
}

TEST_F(ControllerCastingTest, SwitchingFilesWhilePushing) {
  ControllerRig rig;
  Ready(rig, CastMode::kMediaFile);
  const std::string first = StartPushing(rig, "first.mp4");
  const std::string second = MediaFile("second clip.mkv");
  rig.engine.ClearCalls();

  // Cancelled: the box shows the new file, the old one goes on playing.
  rig.view.file_answer = second;
  rig.view.confirm_answers = {false};
  // The first confirm answer is false, so this choice is only shown in the box.
  rig.Click(control::kMediaChooseButton);
  EXPECT_EQ(rig.view.questions.back(), "切换到：\nsecond clip.mkv");
  EXPECT_EQ(rig.view.media_file, second);
  // A cancelled switch leaves the media server serving the first file.
  EXPECT_EQ(rig.media_server.served, first);
  EXPECT_TRUE(rig.engine.SessionCalls().empty());
  EXPECT_EQ(rig.state().cast_state, CastState::kCasting);

  // Confirmed: the push restarts at once with the new file.
  rig.Click(control::kMediaChooseButton);
  const std::string url = UrlFor("10.0.0.2", "second%20clip.mkv");
  EXPECT_EQ(rig.engine.SessionCalls(), (Strings{"stopMedia", "stopMedia", "startMedia 10.0.0.2 54000 " + url}));
  EXPECT_EQ(rig.media_server.served, second);
  rig.engine.Raise(TARNELS_STATUS_MEDIA_LOADING);
  // A switch reports success only once loading is raised again.
  EXPECT_EQ(rig.view.LastMessage(), "切换成功!");
}

// The file pushed is the one in the box, not the one last served.
TEST_F(ControllerCastingTest, TheBoxFileIsWhatIsPushed) {
  ControllerRig rig;
  Ready(rig, CastMode::kMediaFile);
  StartPushing(rig, "first.mp4");
  const std::string second = MediaFile("second.mp4");
  rig.view.file_answer = second;
  rig.view.confirm_answers = {false};
  rig.Click(control::kMediaChooseButton);  // kept in the box, not pushed
  rig.Click(control::kCastButton);         // stop
  rig.engine.ClearCalls();
  rig.Click(control::kCastButton);         // push again: the file shown
  EXPECT_EQ(rig.engine.SessionCalls().back(), "startMedia 10.0.0.2 54000 " + UrlFor("10.0.0.2", "second.mp4"));
}

TEST_F(ControllerCastingTest, RemovingTheFile) {
  ControllerRig rig;
  Ready(rig, CastMode::kMediaFile);
  StartPushing(rig, "clip.mp4");
  rig.Fire(timer::kSettleCastButton);
  rig.engine.ClearCalls();

  // The first removal is declined and the second confirmed.
  rig.view.confirm_answers = {false, true};
  rig.Click(control::kMediaRemoveButton);
  EXPECT_EQ(rig.view.questions.back(), "正在投屏中\n删除文件将退出投屏");
  EXPECT_FALSE(rig.view.media_file.empty());
  EXPECT_TRUE(rig.engine.SessionCalls().empty());

  rig.Click(control::kMediaRemoveButton);
  // Removing the file during a push stops the push, unchecks the button and empties the box.
  EXPECT_EQ(rig.engine.SessionCalls(), Strings{"stopMedia"});
  EXPECT_EQ(rig.state().cast_state, CastState::kIdle);
  EXPECT_FALSE(rig.view.Checked(control::kCastButton));
  EXPECT_EQ(rig.view.media_file, "");
}

TEST_F(ControllerCastingTest, SwitchingReceiversWhilePushingRestartsAtOnce) {
  ControllerRig rig;
  Ready(rig, CastMode::kMediaFile);
  StartPushing(rig, "clip.mp4");
  rig.engine.ClearCalls();

  // Switching receivers during a push restarts it at once, with no start timer.
  rig.c().OnReceiverRowClicked(1);
  EXPECT_EQ(rig.engine.SessionCalls(),
            (Strings{"stopVantrel", "stopMedia", "startMedia 10.0.0.3 54001 " + UrlFor("10.0.0.3", "clip.mp4")}));
  EXPECT_FALSE(rig.view.timers.contains(timer::kStartCasting));
  rig.engine.Raise(TARNELS_STATUS_MEDIA_LOADING);
  EXPECT_EQ(rig.view.LastMessage(), "切换成功!");
  // The new receiver becomes the remembered receiver IP.
  EXPECT_EQ(rig.params.GetRunParamText(kRunParamReceiverIp), "10.0.0.3");
}

}  // namespace
}  // namespace vantrel
