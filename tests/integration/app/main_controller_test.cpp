// The main window controller's life: construction, initialisation, timers,
// tray, menus and dialogs, the phone receiver, exit and teardown; and the
// program's start-up around it.
#include "app/controller/main_controller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "app/controller/settings_store.h"
#include "tests/integration/app/controller_fixture.h"
#include "tests/integration/app/controller_rig.h"

namespace vantrel {
namespace {

using platform::RegistryValue;
using testing::ControllerRig;
using testing::ReadFileBytes;
using testing::Receiver;
using testing::StoreTest;
using testing::WriteFileBytes;
using Strings = std::vector<std::string>;

// Fixture over StoreTest that also gives each test a data folder, plus helpers naming the
// run-parameter file, the first-run marker and the controller's log.
class MainControllerTest : public StoreTest {
 protected:
  // Tests write "name|value" lines ending in CRLF here before building the rig; the rig reads them
  // as run parameters.
  std::filesystem::path RunParamsFile() const { return DataFolder() / "RunPara.cfg"; }
  // Whether this file exists when the controller is built decides first_run(), and building the
  // controller consumes it.
  std::filesystem::path Marker() const { return DataFolder() / "touchfile"; }
  void SetUp() override {
    StoreTest::SetUp();
    // The folder must exist before tests write the marker and the run-parameter file into it, and
    // before the controller writes its log.
    std::filesystem::create_directories(DataFolder());
  }
  // Gives the bytes of a file in the Log folder, or an empty string when the folder holds none;
  // directory_iterator throws if the folder itself is missing, so call this only after the
  // controller has logged.
  std::string TodaysLog() const {
    // The return inside the loop reads only the first entry; if there are several log files,
    // directory_iterator does not say which comes first.
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder() / "Log"))
      return ReadFileBytes(entry.path());
    return {};
  }
};

// Both rigs use the same marker path: the first finds the marker, and the second, built after it,
// no longer does.
TEST_F(MainControllerTest, ConstructionConsumesTheFirstRunMarker) {
  WriteFileBytes(Marker(), "");
  ControllerRig first(CommandWorker::Mode::kInline, RunParamsFile(), Marker().string());
  EXPECT_TRUE(first.c().first_run());
  ControllerRig second(CommandWorker::Mode::kInline, RunParamsFile(), Marker().string());
  EXPECT_FALSE(second.c().first_run());
}

// Lays out what a real start would find on disk and in the store, then checks everything
// OnInitDialog changes.
TEST_F(MainControllerTest, InitialisationLoadsTheStoresAndStartsTheServices) {
  WriteFileBytes(RunParamsFile(), "selcastdevice.IP|10.0.0.9\r\n");
  WriteFileBytes(Marker(), "");
  // Initialisation turns a stored rate of 0 into 30 and deletes the stored tracked window.
  Store(kCaptureFilterKey, kMaxFpsValue, RegistryValue{uint32_t{0}});
  Store(kCaptureFilterKey, "hwnd_to_track", RegistryValue{uint32_t{77}});
  {
    testing::FakeView placed;
    placed.rect = {400, 300, 1040, 720};
    // Initialisation reads this state back: it sets reopen_receiver and moves the window to this
    // rect.
    WriteRestartState(1, placed);
  }

  ControllerRig rig(CommandWorker::Mode::kInline, RunParamsFile(), Marker().string());
  // With the view's own rect empty, the one move recorded below can only carry the rect from the
  // restart state.
  rig.view.rect = {};
  EXPECT_EQ(rig.state().cast_state, CastState::kNoReceiver);
  rig.c().OnInitDialog();

  // Controls: PC-screen mode, both boxes hidden, receiver view shown.
  EXPECT_TRUE(rig.view.Checked(control::kModePcScreen));
  EXPECT_FALSE(rig.view.Visible(control::kAppWindowBox));
  EXPECT_FALSE(rig.view.Visible(control::kMediaFileBox));
  EXPECT_TRUE(rig.view.ReceiverViewShown());
  // Timers: search time, responder and browsing, first-run help, phone receiver.
  EXPECT_EQ(rig.view.timers, (std::map<int, int>{{1, 1000}, {2, 10000}, {5, 5000}, {7, 200}, {8, 200}}));
  // The 10 s timer is the very first entry in the view log, so it is set before any other logged
  // view call.
  EXPECT_EQ(rig.view.log.front(), "timer 2 10000");
  EXPECT_NE(std::find(rig.view.log.begin(), rig.view.log.end(), "tray Qinlu投屏"), rig.view.log.end());
  EXPECT_TRUE(rig.media_server.started);
  EXPECT_EQ(rig.update.starts, 1);
  // Initialisation sends exactly one usage event.
  EXPECT_EQ(rig.usage.Events(), Strings{"upload"});
  // Stores: run parameters, capture rate, tracked window, restart hint.
  EXPECT_EQ(rig.params.GetRunParamText(kRunParamReceiverIp), "10.0.0.9");
  EXPECT_EQ(Stored(kCaptureFilterKey, kMaxFpsValue), RegistryValue{uint32_t{30}});
  EXPECT_FALSE(Stored(kCaptureFilterKey, "hwnd_to_track").has_value());
  EXPECT_TRUE(rig.c().restart_flags().reopen_receiver);
  EXPECT_EQ(rig.view.moves, (std::vector<WindowRect>{{400, 300, 1040, 720}}));
  // The order matters: the engine callback is registered before both log lines about reading the
  // rect.
  EXPECT_EQ(rig.engine.Calls(), (Strings{"addVantrelCallback", "log ---------ReadRect MoveWindow---------",
                                         "log ---------OnInitDialog ReadRect---------"}));
  EXPECT_NE(TodaysLog().find("] OnInitDialog\r\n"), std::string::npos);

  // Discovery starts when its timers fire.
  rig.Fire(timer::kStartResponder);
  rig.Fire(timer::kStartBrowsing);
  EXPECT_EQ(rig.engine.SessionCalls(), (Strings{"startMDNSService", "serviceBrowse"}));
  EXPECT_TRUE(rig.view.timers.empty() || !rig.view.timers.contains(timer::kStartResponder));
}

// Each case uses a fresh rig and one tray event. 513 and 515 restore the window, while 512 and 0
// do nothing. 516 opens a two-item menu, and the answer decides: no answer does nothing, 0
// restores, 1 ends with kExitResult.
TEST_F(MainControllerTest, TrayIcon) {
  struct Case {
    int mouse_event;
    std::optional<int> menu_answer;
    int restores;
    bool exits;
  };
  const Case cases[] = {{513, {}, 1, false}, {515, {}, 1, false}, {512, {}, 0, false}, {0, {}, 0, false},
                        {516, std::nullopt, 0, false}, {516, 0, 1, false}, {516, 1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mouse_event);
    ControllerRig rig;
    rig.view.popup_answer = c.menu_answer;
    rig.c().OnTrayMessage(c.mouse_event);
    EXPECT_EQ(rig.view.restores, c.restores);
    EXPECT_EQ(rig.view.end_results, c.exits ? std::vector<int>{kExitResult} : std::vector<int>{});
    // Only event 516 opens a popup, so only that case checks the items and the 154 by 30 size.
    if (c.mouse_event == 516) {
      ASSERT_EQ(rig.view.popups.size(), 1u);
      EXPECT_EQ(rig.view.popups[0].items, (Strings{"打开Qinlu投屏", "退出"}));
      EXPECT_EQ(rig.view.popups[0].width, 154);
      EXPECT_EQ(rig.view.popups[0].height, 30);
    }
  }
}

TEST_F(MainControllerTest, MenusAndDialogs) {
  struct Case {
    const char* name;
    int control;
    std::optional<int> menu_answer;
    Strings view_log;
    Strings usage;
  };
  // Each case clicks one control and compares the whole view log and usage list; a dismissed menu
  // leaves only the click's own usage event.
  const Case cases[] = {
      {"menu dismissed", control::kMainMenuButton, std::nullopt, {}, {"start ClickMainMenu"}},
      {"settings", control::kMainMenuButton, 0, {"about 0"},
       {"start ClickMainMenu", "start VisitPostSetPage", "end VisitPostSetPage"}},
      {"about us", control::kMainMenuButton, 1, {"about 3"},
       {"start ClickMainMenu", "start VisitAboutUsPage", "end VisitAboutUsPage"}},
      {"phone settings", control::kPhoneSettingsButton, std::nullopt, {"about 1"}, {"start Phone2PcSetPage"}},
      {"help", control::kHelpButton, std::nullopt, {"help pages"}, {"start VisitHelpPage", "end VisitHelpPage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The splash setting is stored as 1 before the rig exists; the help case checks it reads back
    // as 0 afterwards.
    Store(kSettingsKey, kSplashValue, RegistryValue{uint32_t{1}});
    ControllerRig rig;
    rig.view.popup_answer = c.menu_answer;
    rig.Click(c.control);
    EXPECT_EQ(rig.view.log, c.view_log);
    EXPECT_EQ(rig.usage.Events(), c.usage);
    if (c.control == control::kMainMenuButton) {
      EXPECT_EQ(rig.view.popups.at(0).place, PopupPlace::kUnderMainMenuButton);
      EXPECT_EQ(rig.view.popups.at(0).items, (Strings{"设置", "关于我们"}));
    }
    if (c.control == control::kHelpButton) {
      EXPECT_EQ(ReadSplash(), 0);
    }
  }
}

TEST_F(MainControllerTest, AnOpenAboutDialogIsRaisedInsteadOfOpenedAgain) {
  ControllerRig rig;
  rig.view.popup_answer = 0;
  // Both clicks happen while the about dialog is still open, so each one only raises it.
  rig.view.during_about = [&] {
    rig.Click(control::kPhoneSettingsButton);
    rig.Click(control::kMainMenuButton);
  };
  rig.Click(control::kMainMenuButton);
  EXPECT_EQ(rig.view.log, (Strings{"about 0", "raise about", "raise about"}));
  // The last choice decides the page kind.
  EXPECT_EQ(rig.c().settings_page().kind, SettingsPageKind::kPcToTv);
}

// The same rig runs through the disabled toggle, an automatic open, a settings change and every
// callback type, in that order.
TEST_F(MainControllerTest, PhoneReceiver) {
  ControllerRig rig;
  // The toggle only says the feature is not open; the note clears after 2 s.
  rig.Click(control::kPhoneReceiveToggle);
  EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], "此功能尚未开放，敬请留意");
  EXPECT_EQ(rig.view.timers[timer::kClearPhoneStatus], 2000);
  EXPECT_FALSE(rig.view.Checked(control::kPhoneReceiveToggle));
  // In this mode the toggle never touches the phone service.
  EXPECT_TRUE(rig.phone.calls.empty());
  rig.Fire(timer::kClearPhoneStatus);
  EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], "");

  // After an automatic restart (timer 5) the service starts once.
  WriteRestartState(1, rig.view);
  rig.c().OnTimer(timer::kOpenPhoneReceiver);
  // The second firing adds no calls, so one configure and one start mean a single open.
  rig.c().OnTimer(timer::kOpenPhoneReceiver);
  EXPECT_EQ(rig.phone.calls, (Strings{"configure 0x0 This PC", "start"}));
  EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], "等待手机连接");
  EXPECT_TRUE(rig.view.Checked(control::kPhoneReceiveToggle));
  EXPECT_EQ(rig.c().settings_page().kind, SettingsPageKind::kPhoneToPc);
  // The open-receive setting is read once and then reset to 0.
  EXPECT_EQ(ReadSettingInt(kSettingsKey, kOpenReceiveValue), 0);

  // Settings applied: the service restarts with the new picture size.
  Store(kSettingsKey, kPhonePictureSizeValue, RegistryValue{uint32_t{2}});
  rig.phone.calls.clear();
  rig.c().OnSettingsApplied();
  EXPECT_EQ(rig.phone.calls, (Strings{"stop", "configure 1280x720 This PC", "start"}));

  // The service's callback, on its thread.
  rig.mutable_state().cast_state = CastState::kCasting;
  struct Case {
    int type;
    std::string status_text;
    Strings usage;
    Strings error_boxes;
  };
  // 100 and 202 change nothing visible. 201 shows the connected text and starts a usage event, and
  // 203 ends it. 150 and 300 record an error usage event and open an error box holding the code.
  const Case cases[] = {{100, "等待手机连接", {}, {}},
                        {201, "手机已连接", {"start RecvPhoneMirror"}, {}},
                        {202, "等待手机连接", {}, {}},
                        {203, "等待手机连接", {"end RecvPhoneMirror"}, {}},
                        {150, "等待手机连接", {"start PhoneMirrorError 150"}, {"150"}},
                        {300, "等待手机连接", {"start PhoneMirrorError 300"}, {"300"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    rig.usage.events.clear();
    rig.view.error_boxes.clear();
    // The callback returns without waiting for the window, which reacts
    // once its loop runs.
    int returned = 0;
    // The callback runs on its own thread and is joined; the value it returns is type*1000+7, for
    // example 201 gives 201007.
    std::jthread([&] { returned = rig.phone.callback(c.type, 7); }).join();
    EXPECT_EQ(returned, c.type * 1000 + 7);  // what the player's handler said
    // The window's reactions were only posted by the callback and take effect here, when the
    // pending UI work runs.
    rig.ui.RunPending();
    EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], c.status_text);
    EXPECT_EQ(rig.usage.Events(), c.usage);
    EXPECT_EQ(rig.view.error_boxes, c.error_boxes);
  }
  EXPECT_EQ(rig.state().cast_state, CastState::kIdle);  // 203 ended it
}

// With "phonetoggle" on, the toggle starts and stops the service itself.
TEST_F(MainControllerTest, PhoneToggleSettingStartsAndStopsTheService) {
  ControllerRig rig;
  // The setting is stored after the rig exists, so the toggle reads it when clicked, not at
  // construction.
  Store(kSettingsKey, kPhoneToggleValue, RegistryValue{uint32_t{1}});
  rig.Click(control::kPhoneReceiveToggle);
  EXPECT_EQ(rig.phone.calls, (Strings{"configure 0x0 This PC", "start"}));
  EXPECT_TRUE(rig.state().phone_service_started);
  EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], "等待手机连接");
  EXPECT_TRUE(rig.view.Checked(control::kPhoneReceiveToggle));

  rig.phone.calls.clear();
  rig.Click(control::kPhoneReceiveToggle);
  EXPECT_EQ(rig.phone.calls, (Strings{"stop"}));
  EXPECT_FALSE(rig.state().phone_service_started);
  EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], "");
  EXPECT_FALSE(rig.view.Checked(control::kPhoneReceiveToggle));

  // A service that cannot run here: the toggle says the feature is not open.
  rig.phone.available = false;
  rig.Click(control::kPhoneReceiveToggle);
  EXPECT_FALSE(rig.state().phone_service_started);
  EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], "此功能尚未开放，敬请留意");
  EXPECT_FALSE(rig.view.Checked(control::kPhoneReceiveToggle));
}

// The service delivers its last events (a session's end) while it stops and
// waits for them; the UI thread asking it to stop must not wait for itself.
TEST_F(MainControllerTest, StoppingThePhoneServiceWhileItReportsDoesNotHang) {
  ControllerRig rig;
  Store(kSettingsKey, kPhoneToggleValue, RegistryValue{uint32_t{1}});
  rig.Click(control::kPhoneReceiveToggle);
  ASSERT_TRUE(rig.state().phone_service_started);
  // on_stop runs inside the service's stop: from another thread it delivers 203 and then 202, and
  // waits for that thread before returning.
  rig.phone.on_stop = [&] {
    std::jthread([&] {
      rig.phone.callback(203, 1);
      rig.phone.callback(202, 0);
    }).join();
  };
  rig.Click(control::kPhoneReceiveToggle);  // returns: the reactions were posted
  // The posted reactions apply only now, giving one end event and a stopped service.
  rig.ui.RunPending();
  EXPECT_FALSE(rig.state().phone_service_started);
  EXPECT_EQ(rig.usage.Events(), (Strings{"end RecvPhoneMirror"}));
}

TEST_F(MainControllerTest, PhoneReceiverThatCannotRunSaysSo) {
  ControllerRig rig;
  rig.phone.available = false;
  // Timer 5 with an unavailable service gives the same text as the disabled toggle and leaves the
  // toggle off.
  rig.c().OnTimer(timer::kOpenPhoneReceiver);
  EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], "此功能尚未开放，敬请留意");
  EXPECT_FALSE(rig.view.Checked(control::kPhoneReceiveToggle));
  EXPECT_FALSE(rig.state().phone_service_started);
}

TEST_F(MainControllerTest, ExitSequence) {
  struct Case {
    const char* name;
    CastState state;
    CastMode mode;
    Strings calls;
    CastState state_after;
  };
  // Screen and window casts call stopVantrel twice and end in kConnecting; a file push calls
  // stopMedia instead and stays kCasting; idle asks nothing.
  const Case cases[] = {
      {"idle", CastState::kIdle, CastMode::kPcScreen, {"stopVantrel", "stopMDNSService"}, CastState::kIdle},
      {"casting the screen", CastState::kCasting, CastMode::kPcScreen,
       {"stopVantrel", "stopVantrel", "stopMDNSService"}, CastState::kConnecting},
      {"casting a window", CastState::kCasting, CastMode::kAppWindow,
       {"stopVantrel", "stopVantrel", "stopMDNSService"}, CastState::kConnecting},
      {"pushing a file", CastState::kCasting, CastMode::kMediaFile,
       {"stopMedia", "stopVantrel", "stopMDNSService"}, CastState::kCasting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerRig rig;
    rig.mutable_state().cast_state = c.state;
    rig.mutable_state().cast_mode = c.mode;
    rig.Click(control::kCloseButton);
    // The user is asked only when a cast is running.
    EXPECT_EQ(rig.view.asked_while_casting, c.state == CastState::kCasting);
    EXPECT_EQ(rig.engine.SessionCalls(), c.calls);
    EXPECT_EQ(rig.state().cast_state, c.state_after);
    EXPECT_EQ(rig.view.end_results, std::vector<int>{kExitResult});
    // Exiting: nothing starts any more, a second request does nothing.
    rig.Click(control::kCastButton);
    rig.c().ExitSequence();
    EXPECT_EQ(rig.engine.SessionCalls(), c.calls);
  }
}

// kHideToTray hides the window once without ending it; kCancel does nothing; neither reaches the
// engine.
TEST_F(MainControllerTest, CloseButtonCanHideOrStay) {
  ControllerRig rig;
  rig.view.exit_answer = ExitChoice::kHideToTray;
  rig.Click(control::kCloseButton);
  rig.view.exit_answer = ExitChoice::kCancel;
  rig.Click(control::kCloseButton);
  EXPECT_EQ(rig.view.hides, 1);
  EXPECT_TRUE(rig.view.end_results.empty());
  EXPECT_TRUE(rig.engine.SessionCalls().empty());
}

TEST_F(MainControllerTest, TeardownLeavesTheEngineIdle) {
  ControllerRig rig;
  rig.c().OnInitDialog();
  // One receiver is discovered so that teardown has a live session to stop.
  rig.Discover({Receiver("Living room", "10.0.0.2", 5000, 7000)});
  // Calls are cleared so only teardown's own calls are compared.
  rig.engine.ClearCalls();
  rig.c().OnTeardown();
  // The null callback registration comes last, after every stop.
  EXPECT_EQ(rig.engine.Calls(),
            (Strings{"stopVantrel", "stopMedia", "stopMDNSService", "addVantrelCallback null"}));
  EXPECT_EQ(rig.phone.calls, Strings{"stop"});
  EXPECT_EQ(rig.view.log.back(), "tray removed");
  EXPECT_NE(TodaysLog().find("] ~CvantrelDlg\r\n"), std::string::npos);
  // Statuses after the teardown reach nothing.
  rig.engine.Raise(TARNELS_STATUS_RECEIVERS_CHANGED);
}

}  // namespace
}  // namespace vantrel
