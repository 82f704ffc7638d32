/*
 * Checks the restart hint round trip through the settings store. WriteRestartState records whether
 * the receiver should reopen, together with the view's rectangle. ReadRestartState turns what it
 * finds into RestartFlags; when it places the window, it moves the RecordingView and logs through
 * the RecordingLibrary. A read sees only what an earlier write or a direct WriteSettingInt put
 * into the fixture's store.
 */
#include "app/controller/restart_state.h"

#include <gtest/gtest.h>

#include "app/controller/settings_store.h"
#include "tests/integration/app/controller_fixture.h"

namespace vantrel {
namespace {

using platform::RegistryValue;
using testing::RecordingLibrary;
using testing::RecordingView;
using testing::StoreTest;

using RestartStateTest = StoreTest;

// Writing hint 0 after hint 1 must leave all five values reading 0, so a rectangle saved for one
// restart is not picked up by a later ordinary start.
TEST_F(RestartStateTest, WriteStoresTheRectangleOnlyWhenReopening) {
  RecordingView view;
  // Negative left and right check that the sign survives the store.
  view.rect = {-1800, 40, -1160, 460};
  WriteRestartState(1, view);
  EXPECT_EQ(ReadSettingInt(kSettingsKey, kOpenReceiveValue), 1);
  EXPECT_EQ(ReadSettingInt(kSettingsKey, kRectLeftValue), -1800);
  EXPECT_EQ(ReadSettingInt(kSettingsKey, kRectBottomValue), 460);

  WriteRestartState(0, view);
  for (const std::string_view name :
       {kOpenReceiveValue, kRectLeftValue, kRectTopValue, kRectRightValue, kRectBottomValue})
    EXPECT_EQ(ReadSettingInt(kSettingsKey, name), 0) << name;
}

// Placement follows the flag after reading, not the stored hint alone: in the last case a flag
// already true stays true and the saved rectangle is used even with hint 0. With the flag set, a
// negative left still counts as nonzero, and only a zero left or top stops the move.
TEST_F(RestartStateTest, ReadMovesOnlyWhenLeftAndTopAreNonzero) {
  struct Case {
    const char* name;
    std::optional<int> open_receive;
    WindowRect saved;
    bool flag_before;
    bool reopen_after;
    bool moved;
  };
  const Case cases[] = {
      {"restart hint", 1, {300, 200, 940, 620}, false, true, true},
      {"negative left is nonzero", 1, {-1500, 10, -860, 430}, false, true, true},
      {"left zero", 1, {0, 200, 640, 620}, false, true, false},
      {"top zero", 1, {300, 0, 940, 420}, false, true, false},
      {"both zero", 1, {0, 0, 640, 420}, false, true, false},
      {"no hint", 0, {300, 200, 940, 620}, false, false, false},
      {"hint missing", std::nullopt, {300, 200, 940, 620}, false, false, false},
      {"flag already set", 0, {300, 200, 940, 620}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the key for each case keeps the previous case's values from leaking in.
    platform::RegistryKey::DeleteKey(kSettingsKey);
    // An absent hint behaves like hint 0.
    if (c.open_receive) WriteSettingInt(kSettingsKey, kOpenReceiveValue, *c.open_receive);
    WriteSettingInt(kSettingsKey, kRectLeftValue, c.saved.left);
    WriteSettingInt(kSettingsKey, kRectTopValue, c.saved.top);
    WriteSettingInt(kSettingsKey, kRectRightValue, c.saved.right);
    WriteSettingInt(kSettingsKey, kRectBottomValue, c.saved.bottom);

    RecordingView view;
    RecordingLibrary library;
    RestartFlags flags;
    flags.reopen_receiver = c.flag_before;
    ReadRestartState(view, flags, library);
    EXPECT_EQ(flags.reopen_receiver, c.reopen_after);
    EXPECT_EQ(flags.window_placed, c.moved);
    if (c.moved) {
      EXPECT_EQ(view.moves, std::vector<WindowRect>{c.saved});
      // Each placement also logs exactly one line through the library.
      EXPECT_EQ(library.calls, std::vector<std::string>{"log ---------ReadRect MoveWindow---------"});
    } else {
      EXPECT_TRUE(view.moves.empty());
      EXPECT_TRUE(library.calls.empty());
    }
  }
}

// window_placed, kept in the same flags object, stops the second read from moving the window
// again; a fresh RestartFlags for each call would not.
TEST_F(RestartStateTest, WindowIsPlacedOncePerRun) {
  RecordingView view;
  view.rect = {300, 200, 940, 620};
  WriteRestartState(1, view);
  RecordingLibrary library;
  RestartFlags flags;
  ReadRestartState(view, flags, library);
  ReadRestartState(view, flags, library);
  EXPECT_EQ(view.moves.size(), 1u);
}

// With no key the flag stays false. With only the hint stored, the flag is set but nothing moves,
// just as with a zero left and top.
TEST_F(RestartStateTest, MissingKeyOrRectangleValues) {
  RecordingView view;
  RecordingLibrary library;
  RestartFlags flags;
  ReadRestartState(view, flags, library);  // no key at all
  EXPECT_FALSE(flags.reopen_receiver);

  WriteSettingInt(kSettingsKey, kOpenReceiveValue, 1);  // hint without a rectangle
  ReadRestartState(view, flags, library);
  EXPECT_TRUE(flags.reopen_receiver);
  EXPECT_TRUE(view.moves.empty());
}

}  // namespace
}  // namespace vantrel
