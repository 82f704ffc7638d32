/*
 * Controls windows over an X connection opened fresh for each call. Exists treats a window as
 * present when the server answers an attribute query for it. RestoreAndActivate sends an EWMH
 * activation request, maps and raises the window directly, and flushes. Only if the window was not
 * viewable beforehand does it then poll every kPollInterval until it is viewable or the wait runs
 * out.
 */
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <thread>

#include "platform/window_control.h"
#include "platform/x_connection.h"

namespace platform {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Viewable means mapped with every ancestor mapped; a window that is unmapped or gone reads as not
// viewable.
bool Viewable(const XConnection& x, xcb_window_t window) {
  const XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr));
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

class X11WindowControl final : public WindowControl {
 public:
  bool Exists(unsigned long window) override {
    const XConnection x;
    // Window 0 is rejected before any query is sent.
    if (!x.ok() || window == 0) return false;
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        x.get(), xcb_get_window_attributes(x.get(), static_cast<xcb_window_t>(window)), nullptr));
    return attributes != nullptr;
  }

  bool RestoreAndActivate(unsigned long window, std::chrono::milliseconds wait) override {
    const XConnection x;
    if (!x.ok() || !Exists(window)) return false;
    const auto id = static_cast<xcb_window_t>(window);
    xcb_ewmh_connection_t ewmh{};
    if (xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(x.get(), &ewmh), nullptr) == 0) return false;
    // Sampled before the requests, so a window that was already shown returns at once without
    // waiting.
    const bool was_shown = Viewable(x, id);
    // Source 2 (a pager): window managers honour it without focus-stealing
    // checks; it also de-iconifies.
    xcb_ewmh_request_change_active_window(&ewmh, 0, id, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          XCB_WINDOW_NONE);
    // Without a window manager nothing answers the request: map and raise directly.
    xcb_map_window(x.get(), id);
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(x.get(), id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(x.get());
    xcb_ewmh_connection_wipe(&ewmh);
    if (was_shown) return true;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!Viewable(x, id)) {
      // The deadline is tested after each viewability check, so a window that appears within the
      // last interval still counts.
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(kPollInterval);
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<WindowControl> MakeX11WindowControl() { return std::make_unique<X11WindowControl>(); }

}  // namespace platform
