// The main window's reactions to connectivity changes: only logged while the
// phone receiver service is not started; with it started, a network coming
// back restarts the program and a loss stops discovery and the service.
#include <gtest/gtest.h>

#include "app/controller/main_controller.h"
#include "app/controller/settings_store.h"
#include "tests/integration/app/controller_fixture.h"
#include "tests/integration/app/controller_rig.h"

namespace vantrel {
namespace {

using testing::ControllerRig;
using testing::StoreTest;
using Strings = std::vector<std::string>;

std::string ChangeLine(int flag) {
  return "log -----------[CvantrelDlg::OnNetworkChanged][3595]....blocalnetwork=" + std::to_string(flag) + "\n";
}

class ControllerNetworkTest : public StoreTest {
 protected:
  // The phone receiver service runs, as after an automatic restart.
  static void StartPhoneService(ControllerRig& rig) {
    rig.c().OnTimer(timer::kOpenPhoneReceiver);
    ASSERT_TRUE(rig.state().phone_service_started);
    rig.engine.ClearCalls();
    rig.phone.calls.clear();
    rig.view.ClearLog();
  }
};

TEST_F(ControllerNetworkTest, WithoutThePhoneServiceAChangeIsOnlyLogged) {
  ControllerRig rig;
  rig.c().OnNetworkChanged(false);
  rig.c().OnNetworkChanged(true);
  EXPECT_EQ(rig.engine.Calls(), (Strings{ChangeLine(0), ChangeLine(1)}));
  EXPECT_EQ(rig.launcher.starts, 0);
  EXPECT_TRUE(rig.view.end_results.empty());
  EXPECT_TRUE(rig.phone.calls.empty());
  EXPECT_FALSE(rig.view.timers.contains(timer::kNoNetworkView));
}

TEST_F(ControllerNetworkTest, NetworkBackRestartsTheProgram) {
  for (const bool started : {true, false}) {
    SCOPED_TRACE(started ? "new instance started" : "new instance failed");
    ControllerRig rig;
    StartPhoneService(rig);
    rig.view.rect = {120, 80, 920, 680};
    rig.launcher.starts_ok = started;

    rig.c().OnNetworkChanged(true);
    EXPECT_EQ(rig.engine.Calls(), (Strings{ChangeLine(1), "log ---------OnNetworkChanged restartapp---------"}));
    // The new instance finds the hint to reopen the service where this window was.
    EXPECT_EQ(ReadSettingInt(kSettingsKey, kOpenReceiveValue), 1);
    EXPECT_EQ(ReadSettingInt(kSettingsKey, kRectLeftValue), 120);
    EXPECT_EQ(ReadSettingInt(kSettingsKey, kRectBottomValue), 680);
    EXPECT_EQ(rig.launcher.starts, 1);
    EXPECT_EQ(rig.view.end_results, (std::vector<int>{2}));  // ended either way

    // Another notice while the window ends starts no second instance.
    rig.c().OnNetworkChanged(true);
    EXPECT_EQ(rig.launcher.starts, 1);
    EXPECT_EQ(rig.view.end_results.size(), 1u);
  }
}

TEST_F(ControllerNetworkTest, LossStopsDiscoveryAndTheServiceAndShowsNothingRunning) {
  ControllerRig rig;
  StartPhoneService(rig);
  rig.mutable_state().cast_state = CastState::kCasting;
  rig.view.SetChecked(control::kCastButton, true);
  rig.view.SetText(control::kPhoneReceiveStatus, "手机已连接");

  rig.c().OnNetworkChanged(false);
  EXPECT_EQ(rig.engine.Calls(),
            (Strings{ChangeLine(0), "log -----------[CvantrelDlg::OnNetworkChanged][3602]....stopMDNSService\n",
                     "stopMDNSService", "log -----------[CvantrelDlg::OnNetworkChanged][3604]....stopVantrelService\n",
                     "log -----------[CvantrelDlg::OnNetworkChanged][3606]....pBtPhonePostPc->SetUnCheck()\n",
                     "log -----------[CvantrelDlg::OnNetworkChanged][3613]....OK\n"}));
  EXPECT_EQ(rig.phone.calls, (Strings{"stop"}));
  EXPECT_FALSE(rig.view.Checked(control::kPhoneReceiveToggle));
  EXPECT_EQ(rig.view.texts[control::kPhoneReceiveStatus], "");
  EXPECT_FALSE(rig.view.Checked(control::kCastButton));
  EXPECT_EQ(rig.view.timers[timer::kNoNetworkView], 1000);
  // The cast state and the service's flag stay: a network coming back restarts.
  EXPECT_EQ(rig.state().cast_state, CastState::kCasting);
  EXPECT_TRUE(rig.state().phone_service_started);
  EXPECT_EQ(rig.launcher.starts, 0);

  rig.Fire(timer::kNoNetworkView);
  EXPECT_FALSE(rig.view.ReceiverViewShown());

  rig.c().OnNetworkChanged(true);
  EXPECT_EQ(rig.launcher.starts, 1);
}

TEST_F(ControllerNetworkTest, LossStopsOnTheWorkerAndChangesTheWindowOnTheUiThread) {
  ControllerRig rig(CommandWorker::Mode::kThread);
  StartPhoneService(rig);
  rig.c().OnNetworkChanged(false);
  ASSERT_TRUE(rig.ui.RunUntil([&] { return rig.view.timers.contains(timer::kNoNetworkView); }));
  EXPECT_EQ(rig.engine.SessionCalls(), (Strings{"stopMDNSService"}));
  EXPECT_EQ(rig.phone.calls, (Strings{"stop"}));
  EXPECT_EQ(rig.view.off_thread_calls, 0);
}

}  // namespace
}  // namespace vantrel
