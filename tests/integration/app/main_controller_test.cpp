#include "app/controller/main_controller.h"

#include <gtest/gtest.h>

#include "app/controller/settings_store.h"
#include "tests/integration/app/controller_fixture.h"

namespace vantrel {
namespace {

using platform::RegistryValue;
using testing::ReadFileBytes;
using testing::RecordingLibrary;
using testing::RecordingView;
using testing::StoreTest;
using testing::WriteFileBytes;

class MainControllerTest : public StoreTest {
 protected:
  std::filesystem::path RunParamsFile() const { return DataFolder() / "RunPara.cfg"; }
  std::filesystem::path Marker() const { return DataFolder() / "touchfile"; }
  void SetUp() override {
    StoreTest::SetUp();
    std::filesystem::create_directories(DataFolder());
  }
  std::string TodaysLog() const {
    for (const auto& entry : std::filesystem::directory_iterator(DataFolder() / "Log"))
      return ReadFileBytes(entry.path());
    return {};
  }

  RecordingView view_;
  RecordingLibrary library_;
};

TEST_F(MainControllerTest, ConstructionConsumesTheFirstRunMarker) {
  WriteFileBytes(Marker(), "");
  RunParams params(RunParamsFile());
  MainController first(view_, library_, params, Marker().string());
  EXPECT_TRUE(first.first_run());
  MainController second(view_, library_, params, Marker().string());
  EXPECT_FALSE(second.first_run());
}

TEST_F(MainControllerTest, InitialisationLoadsTheStores) {
  WriteFileBytes(RunParamsFile(), "selcastdevice.IP|10.0.0.9\r\n");
  Store(kCaptureFilterKey, kMaxFpsValue, RegistryValue{uint32_t{0}});
  view_.rect = {400, 300, 1040, 720};
  WriteRestartState(1, view_);
  view_.rect = {};

  RunParams params(RunParamsFile());
  MainController controller(view_, library_, params, Marker().string());
  EXPECT_EQ(controller.cast_state(), CastState::kNoReceiver);
  controller.OnInitDialog();

  EXPECT_EQ(params.GetRunParamText(kRunParamReceiverIp), "10.0.0.9");
  EXPECT_EQ(Stored(kCaptureFilterKey, kMaxFpsValue), RegistryValue{uint32_t{30}});
  EXPECT_TRUE(controller.restart_flags().reopen_receiver);
  EXPECT_EQ(view_.moves, (std::vector<WindowRect>{{400, 300, 1040, 720}}));
  EXPECT_EQ(library_.calls, (std::vector<std::string>{"log ---------ReadRect MoveWindow---------",
                                                      "log ---------OnInitDialog ReadRect---------"}));
  EXPECT_NE(TodaysLog().find("] OnInitDialog\r\n"), std::string::npos);
}

TEST_F(MainControllerTest, TrayMessageRestoresOnLeftClicks) {
  RunParams params(RunParamsFile());
  MainController controller(view_, library_, params, "");
  for (const int mouse_event : {513, 515, 516, 512, 0}) controller.OnTrayMessage(mouse_event);
  EXPECT_EQ(view_.restores, 2);
}

TEST_F(MainControllerTest, ExitSequence) {
  struct Case {
    const char* name;
    CastState state;
    CastMode mode;
    std::vector<std::string> calls;
    CastState state_after;
  };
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
    RecordingView view;
    RecordingLibrary library;
    RunParams params(RunParamsFile());
    MainController controller(view, library, params, "");
    controller.set_cast_state(c.state);
    controller.set_cast_mode(c.mode);
    controller.OnCloseButton();
    EXPECT_EQ(view.asked_while_casting, c.state == CastState::kCasting);
    EXPECT_EQ(library.calls, c.calls);
    EXPECT_EQ(controller.cast_state(), c.state_after);
    EXPECT_EQ(view.end_results, std::vector<int>{kExitResult});
  }
}

TEST_F(MainControllerTest, CloseButtonCanHideOrStay) {
  RunParams params(RunParamsFile());
  MainController controller(view_, library_, params, "");
  view_.exit_answer = ExitChoice::kHideToTray;
  controller.OnCloseButton();
  view_.exit_answer = ExitChoice::kCancel;
  controller.OnCloseButton();
  EXPECT_EQ(view_.hides, 1);
  EXPECT_TRUE(view_.end_results.empty());
  EXPECT_TRUE(library_.calls.empty());
}

}  // namespace
}  // namespace vantrel
