/*
 * Checks how capture-region and tracked-window values are written to the screen capture registry
 * key. The fixture points XDG_CONFIG_HOME at a fresh temporary folder, so each test starts with no
 * key. It restores the old setting afterwards, or removes it if none existed. The tests cover when
 * the key is created or left alone, which values a reset removes, a create that fails, and
 * ExtendedScreen::SetUp picking a monitor through FakeDisplays.
 */
#include "sender/mirror/capture_region.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/capture_devices.h"
#include "platform/registry.h"
#include "sender/core/start_result.h"

namespace tarnels::mirror {
namespace {

namespace fs = std::filesystem;
using platform::RegistryKey;

// A private registry folder per test.
class CaptureRegionTest : public ::testing::Test {
 protected:
  // Whether the variable was set is saved apart from its text, so TearDown can tell "unset" from
  // "set to empty".
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    if (old != nullptr) saved_ = old;
    had_old_ = old != nullptr;
    char pattern[] = "/tmp/region-test.XXXXXX";
    root_ = mkdtemp(pattern);
    // The third argument 1 overwrites any existing value, so registry keys opened during the test
    // land under root_.
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    if (had_old_)
      setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(root_);
  }
  // A missing key yields an empty map, so count works either way, while at throws for a name that
  // is absent.
  static std::map<std::string, platform::RegistryValue> Values() {
    auto key = RegistryKey::Open(platform::kScreenCaptureKey);
    return key ? key->ReadAll() : std::map<std::string, platform::RegistryValue>{};
  }

  std::string root_, saved_;
  bool had_old_ = false;
};

// ListMonitors returns whatever the test assigns, the first entry acts as primary (a default
// Monitor when the list is empty), and Switch always reports success.
class FakeDisplays : public platform::Displays {
 public:
  std::vector<platform::Monitor> monitors;
  std::vector<platform::Monitor> ListMonitors() override { return monitors; }
  platform::Monitor PrimaryMonitor() override { return monitors.empty() ? platform::Monitor{} : monitors.front(); }
  bool Switch(platform::DisplayMode) override { return true; }
};

TEST_F(CaptureRegionTest, TrackedWindowNeedsAnExistingKey) {
  // Tracking a window while the key is missing must leave the key uncreated.
  TrackWindow(0x400007);
  EXPECT_FALSE(RegistryKey::Open(platform::kScreenCaptureKey).has_value())
      << "the window is never what creates the key";
  ClearTrackedWindow();

  // Writing one unrelated value makes the key exist, and after that TrackWindow stores the window
  // as a uint32 under hwnd_to_track.
  ASSERT_TRUE(RegistryKey::Create(platform::kScreenCaptureKey)->Write("default_max_fps", uint32_t{60}));
  TrackWindow(0x400007);
  EXPECT_EQ(Values().at("hwnd_to_track"), platform::RegistryValue(uint32_t{0x400007}));
  ClearTrackedWindow();
  EXPECT_EQ(Values().count("hwnd_to_track"), 0u);
  EXPECT_EQ(Values().count("default_max_fps"), 1u) << "other values stay";
}

TEST_F(CaptureRegionTest, RegionIsCreatedWrittenAndResetLeavingOtherValues) {
  ResetCaptureRegion();  // missing key: nothing happens, nothing is created
  EXPECT_FALSE(RegistryKey::Open(platform::kScreenCaptureKey).has_value());

  // With 1920, 1280 and 720 the region starts at x 1920, y 0 and is 1280x720; the key did not
  // exist before this call, so the write creates it.
  EXPECT_EQ(WriteExtendedRegion(1920, 1280, 720), 0);
  const auto written = Values();
  EXPECT_EQ(written.at("start_x"), platform::RegistryValue(uint32_t{1920}));
  EXPECT_EQ(written.at("start_y"), platform::RegistryValue(uint32_t{0}));
  EXPECT_EQ(written.at("capture_width"), platform::RegistryValue(uint32_t{1280}));
  EXPECT_EQ(written.at("capture_height"), platform::RegistryValue(uint32_t{720}));

  TrackWindow(77);
  ResetCaptureRegion();
  const auto reset = Values();
  // The reset removes all four region values, leaving hwnd_to_track as the single entry.
  EXPECT_EQ(reset.size(), 1u);
  EXPECT_EQ(reset.count("hwnd_to_track"), 1u) << "the tracked window outlives the region";
}

TEST_F(CaptureRegionTest, KeyThatCannotBeCreatedGives113) {
  // A file where the registry folder should be makes every create fail.
  std::ofstream(root_ + "/vantrel") << "not a folder";
  EXPECT_EQ(WriteExtendedRegion(1920, 1280, 720), kStartRegionKeyFailed);
}

TEST_F(CaptureRegionTest, ExtendedSetUpTakesTheLastMonitorAndKeepsTheSizeWhenNoneIsFound) {
  ExtendedScreen extended;
  FakeDisplays displays;
  // The duplicate PRIMARY entry is listed once. SetUp takes the last monitor, RIGHT at x 1920, and
  // reports its size 1280x720.
  displays.monitors = {
      {"PRIMARY", 0, 0, 1920, 1080, true}, {"PRIMARY", 0, 0, 1920, 1080, true}, {"RIGHT", 1920, 0, 1280, 720, false}};
  EXPECT_EQ(EnumerateMonitors(displays), (std::vector<std::string>{"PRIMARY", "RIGHT"}));
  int width = 0, height = 0;
  EXPECT_EQ(extended.SetUp(displays, 1920, width, height), 0);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
  EXPECT_EQ(Values().at("start_x"), platform::RegistryValue(uint32_t{1920}));
  EXPECT_EQ(Values().at("capture_width"), platform::RegistryValue(uint32_t{1280}));

  // The same ExtendedScreen is reused, so with no monitors it still returns 0 and reports the
  // 1280x720 from the previous SetUp.
  displays.monitors.clear();  // the enumeration finds nothing: the size of the last start stays
  width = height = 0;
  EXPECT_EQ(extended.SetUp(displays, 1920, width, height), 0);
  EXPECT_EQ(width, 1280);
  EXPECT_EQ(height, 720);
}

}  // namespace
}  // namespace tarnels::mirror
