// The program's start and exit order, through a host that records each step.
#include "app/controller/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/controller/command_worker.h"
#include "app/controller/settings_store.h"
#include "tests/integration/app/controller_fixture.h"

namespace vantrel {
namespace {

using platform::RegistryValue;
using testing::ReadFileBytes;
using testing::StoreTest;

// Records the name of each step it is asked to run instead of doing the work, so tests can compare
// the order in which RunProgram calls it.
class RecordingHost : public StartupHost {
 public:
  RecordingHost(RunParams& params, bool claim) : params_(params), claim_(claim) {}
  bool ClaimSingleInstance() override {
    steps.push_back("claim instance");
    // A false answer ends the run right after this step, as
    // SecondStartShowsNothingAndStartsNoService expects.
    return claim_;
  }
  void InitUsageReporter() override { steps.push_back("InitUsageReporter"); }
  void LoadGzipLibrary() override { steps.push_back("LoadGzipLibrary"); }
  void RunHelpPages() override {
    steps.push_back("help pages");
    ClearSplashFlag();  // as closing the real pages does
  }
  void RunMainWindow() override {
    steps.push_back("main window");
    // With no callback set, this step records its name and nothing more.
    if (main_window) main_window(params_);
  }
  // The suffix tells a run that saved its parameters from one that saved nothing;
  // RunWithoutCastWritesNoFile expects the plain name.
  void ShutdownUsageReporter() override {
    // The run parameters are on disk by now (when there were any).
    steps.push_back(std::filesystem::exists(params_.file()) ? "ShutdownUsageReporter after SaveRunParams"
                                                            : "ShutdownUsageReporter");
  }

  // Runs inside RunMainWindow with the host's parameters, standing in for what the user does in
  // the window.
  std::function<void(RunParams&)> main_window;
  std::vector<std::string> steps;

 private:
  // Held by reference, so the RunParams passed in must outlive the host.
  RunParams& params_;
  bool claim_;
};

class StartupTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    std::filesystem::create_directories(DataFolder());
  }
  // Every RunParams in a test uses this one path, so a later start reads what an earlier one
  // saved.
  std::filesystem::path RunParamsFile() const { return DataFolder() / "RunPara.cfg"; }

  // A whole run whose main window builds the controller on fakes, initialises
  // it and then does `during`; the host's steps.
  std::vector<std::string> RunWithController(
      const std::function<void(MainController&, testing::FakeEngine&)>& during) {
    RunParams params(RunParamsFile());
    RecordingHost host(params, true);
    host.main_window = [&](RunParams& p) {
      testing::FakeView view;
      testing::FakeEngine engine;
      testing::FakeCatalogue windows;
      testing::FakeMediaServer media;
      testing::FakeUsage usage;
      testing::FakeUpdate update;
      testing::FakeNetwork network;
      testing::FakeLauncher launcher;
      testing::FakePhone phone;
      testing::FakeUiThread ui;
      CommandWorker worker(CommandWorker::Mode::kInline);
      MainController controller(
          ControllerServices{view, ui, worker, engine, windows, media, usage, update, network, launcher, phone, p},
          "");
      controller.set_engine_busy_pause(std::chrono::milliseconds(0));
      // The controller is initialised before `during` acts on it, as the real window is before any
      // user action.
      controller.OnInitDialog();
      during(controller, engine);
    };
    // The callback above runs inside this call; the steps are read only after it returns.
    RunProgram(host, params);
    return host.steps;
  }
};

TEST_F(StartupTest, FirstStartRunsEveryStepInOrder) {
  RunParams params(RunParamsFile());
  RecordingHost host(params, true);
  // Setting a receiver gives the run something to save, which is why the last step carries the
  // suffix.
  host.main_window = [](RunParams& p) { p.SetRunParamText(kRunParamReceiverIp, "10.0.0.9"); };
  EXPECT_EQ(RunProgram(host, params), 0);
  EXPECT_EQ(host.steps, (std::vector<std::string>{"claim instance", "InitUsageReporter", "LoadGzipLibrary",
                                                  "help pages", "main window",
                                                  "ShutdownUsageReporter after SaveRunParams"}));
  EXPECT_TRUE(params.Snapshot().empty());  // released at exit
  // The next start goes straight to the main window.
  RunParams again(RunParamsFile());
  RecordingHost next(again, true);
  RunProgram(next, again);
  EXPECT_EQ(next.steps, (std::vector<std::string>{"claim instance", "InitUsageReporter", "LoadGzipLibrary",
                                                  "main window", "ShutdownUsageReporter after SaveRunParams"}));
}

TEST_F(StartupTest, SecondStartShowsNothingAndStartsNoService) {
  RunParams params(RunParamsFile());
  // The instance claim fails, as it does when another copy already runs.
  RecordingHost host(params, /*claim=*/false);
  EXPECT_EQ(RunProgram(host, params), 0);
  EXPECT_EQ(host.steps, std::vector<std::string>{"claim instance"});
  // No step after the claim ran, so no parameters file was saved.
  EXPECT_FALSE(std::filesystem::exists(RunParamsFile()));
}

TEST_F(StartupTest, HelpPagesWhileSplashIsOne) {
  struct Case {
    std::optional<RegistryValue> splash;
    bool help;
  };
  // A missing value and the number 1 both show the help pages and the number 0 hides them, but the
  // text "0" still shows them.
  const Case cases[] = {{std::nullopt, true}, {uint32_t{1}, true}, {uint32_t{0}, false}, {std::string("0"), true}};
  for (const Case& c : cases) {
    // Deleting the key keeps a flag cleared by one case from leaking into the next.
    platform::RegistryKey::DeleteKey(kSettingsKey);
    if (c.splash) Store(kSettingsKey, kSplashValue, *c.splash);
    RunParams params(RunParamsFile());
    RecordingHost host(params, true);
    RunProgram(host, params);
    EXPECT_EQ(std::count(host.steps.begin(), host.steps.end(), "help pages"), c.help ? 1 : 0);
    EXPECT_EQ(std::count(host.steps.begin(), host.steps.end(), "main window"), 1);
    if (c.help) {
      // Whatever type the value had before, the help pages leave it as the number 0.
      EXPECT_EQ(Stored(kSettingsKey, kSplashValue), RegistryValue{uint32_t{0}});
    }
  }
}

TEST_F(StartupTest, RunWithoutCastWritesNoFile) {
  // Exits without casting: nothing is remembered, so nothing is saved.
  const auto steps = RunWithController([](MainController& controller, testing::FakeEngine&) {
    controller.ExitSequence();
    controller.OnTeardown();
  });
  EXPECT_FALSE(std::filesystem::exists(RunParamsFile()));
  EXPECT_EQ(steps.back(), "ShutdownUsageReporter");
}

TEST_F(StartupTest, RememberedReceiverIsSavedAtExit) {
  // A receiver chosen and cast to during the run is in the file afterwards.
  RunWithController([](MainController& controller, testing::FakeEngine& engine) {
    // One receiver with an IP and two ports; 5000 comes back as RaoPort and 7000 as AirPlayPort in
    // the saved file.
    engine.SetTable({testing::Receiver("Living room", "192.168.3.4", 5000, 7000)});
    // The notification makes the controller read the table, so row 0 exists before the click.
    engine.Raise(TARNELS_STATUS_RECEIVERS_CHANGED);
    controller.OnReceiverRowClicked(0);
    controller.OnControlEvent(control::kCastButton, ControlEvent::kClicked);
    controller.ExitSequence();
    controller.OnTeardown();
  });
  // One key|value pair per line, each line ending in a newline, in the order of the keys.
  EXPECT_EQ(ReadFileBytes(RunParamsFile()),
            "selcastdevice.AirPlayPort|7000\nselcastdevice.IP|192.168.3.4\nselcastdevice.RaoPort|5000\n");
}

}  // namespace
}  // namespace vantrel
