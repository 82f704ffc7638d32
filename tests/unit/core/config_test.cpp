/*
 * Checks that GetConfig reads the stored pixel_s value, returns the setting it settles on and sets
 * the picture size from it. Each test points XDG_CONFIG_HOME at a fresh temporary directory, so
 * the key starts absent and nothing carries over between tests.
 */
#include "sender/core/config.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "sender/core/session_state.h"
#include "tests/unit/support/temp_dir.h"

namespace tarnels {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(GetConfig, PictureSizeFollowsStoredSetting) {
  TempDir dir;
  ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
  struct Step {
    const char* what;
    std::optional<platform::RegistryValue> pixel_s;  // nullopt: value removed
    int ipix;
    int width;
    int height;
  };
  // The steps share one PictureSettings and build on each other. A text value or a removed value
  // leaves both the returned number and the size from the step before, so 2 and 1280 by 720 stay
  // after the text "1". With no key at all, the result is 1 and 1920 by 1080.
  const Step steps[] = {
      {"no key yet: defaults", std::nullopt, 1, 1920, 1080},
      {"2 gives 720p", platform::RegistryValue(uint32_t{2}), 2, 1280, 720},
      {"text instead of a number leaves everything", platform::RegistryValue(std::string("1")), 2, 1280, 720},
      {"3 gives 1080p", platform::RegistryValue(uint32_t{3}), 3, 1920, 1080},
      {"missing value leaves everything", std::nullopt, 3, 1920, 1080},
      {"1 gives 1080p", platform::RegistryValue(uint32_t{1}), 1, 1920, 1080},
  };
  PictureSettings picture;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.pixel_s) {
      auto key = platform::RegistryKey::Create("Software\\vantrel");
      ASSERT_TRUE(key);
      ASSERT_TRUE(key->Write("pixel_s", *s.pixel_s));
    } else if (auto key = platform::RegistryKey::Open("Software\\vantrel")) {
      key->Delete("pixel_s");
    }
    // GetConfig both returns the setting and writes the size into picture, so each step checks all
    // three.
    EXPECT_EQ(GetConfig(picture), s.ipix);
    EXPECT_EQ(picture.iairplaywidth, s.width);
    EXPECT_EQ(picture.iairplayheight, s.height);
  }
}

// 0 is none of 1, 2 or 3, so GetConfig returns it and leaves a size set earlier untouched, here
// 1440 by 900.
TEST(GetConfig, OtherValueKeepsReceiverProvidedSize) {
  TempDir dir;
  ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
  auto key = platform::RegistryKey::Create("Software\\vantrel");
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->Write("pixel_s", uint32_t{0}));
  PictureSettings picture;
  picture.iairplaywidth = 1440;  // set by a receiver's answer in an earlier session
  picture.iairplayheight = 900;
  EXPECT_EQ(GetConfig(picture), 0);
  EXPECT_EQ(picture.iairplaywidth, 1440);
  EXPECT_EQ(picture.iairplayheight, 900);
}

}  // namespace
}  // namespace tarnels
