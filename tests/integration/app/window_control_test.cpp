// The platform's window control on the test X server with its window
// manager: a window exists until destroyed, and one minimised by the user
// comes back to the screen.
#include "platform/window_control.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/x_connection.h"

namespace {

bool Viewable(xcb_connection_t* c, xcb_window_t window) {
  const platform::XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The window manager may mark a window hidden before it unmaps it.
bool BecomesHidden(xcb_connection_t* c, xcb_window_t window) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (!Viewable(c, window)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(WindowControlTest, ExistsAndComesBackFromMinimised) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X server (scripts/with-test-env)";
  const platform::XConnection x;
  ASSERT_TRUE(x.ok());
  xcb_connection_t* c = x.get();
  const xcb_window_t window = xcb_generate_id(c);
  const uint32_t values[] = {x.screen()->white_pixel};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), 100, 100, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    x.screen()->root_visual, XCB_CW_BACK_PIXEL, values);
  xcb_map_window(c, window);
  xcb_flush(c);

  const std::unique_ptr<platform::WindowControl> control = platform::MakeX11WindowControl();
  EXPECT_TRUE(control->Exists(window));
  EXPECT_FALSE(control->Exists(0));

  // A window manager maps it (reparenting takes a moment); then the user minimises it.
  const std::string id = std::to_string(window);
  ASSERT_EQ(std::system(("xdotool windowmap --sync " + id).c_str()), 0);
  ASSERT_EQ(std::system(("xdotool windowminimize --sync " + id).c_str()), 0);
  ASSERT_TRUE(BecomesHidden(c, window));
  EXPECT_TRUE(control->RestoreAndActivate(window, std::chrono::seconds(10)));
  EXPECT_TRUE(Viewable(c, window));

  xcb_destroy_window(c, window);
  xcb_flush(c);
  EXPECT_FALSE(control->Exists(window));
  EXPECT_FALSE(control->RestoreAndActivate(window, std::chrono::milliseconds(100)));
}

}  // namespace
