/*
 * Lists the desktop's managed top-level windows from the EWMH client lists on the root, preferring
 * the stacking-ordered list. The ids are copied out and the reply is freed. The order is then
 * reversed before each window is described with its own requests for attributes, state, title and
 * pid. A window whose attributes can no longer be read is dropped, so a window closing mid-scan
 * only shortens the result.
 */
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <algorithm>

#include "platform/window_system.h"
#include "platform/x_connection.h"

namespace platform {
namespace {

class X11WindowSystem final : public WindowSystem {
 public:
  std::vector<TopLevelWindow> TopLevelWindows() override {
    std::vector<TopLevelWindow> windows;
    const XConnection x;
    if (!x.ok()) return windows;
    xcb_connection_t* connection = x.get();
    xcb_ewmh_connection_t ewmh{};
    if (xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(connection, &ewmh), nullptr) == 0) return windows;
    xcb_ewmh_get_windows_reply_t list{};
    // The plain client list is asked only when the stacking list cannot be read; both fill the
    // same reply struct.
    if (xcb_ewmh_get_client_list_stacking_reply(&ewmh, xcb_ewmh_get_client_list_stacking(&ewmh, 0), &list, nullptr) ||
        xcb_ewmh_get_client_list_reply(&ewmh, xcb_ewmh_get_client_list(&ewmh, 0), &list, nullptr)) {
      // The stacking list runs bottom to top; callers want the top first.
      std::vector<xcb_window_t> ids(list.windows, list.windows + list.windows_len);
      xcb_ewmh_get_windows_reply_wipe(&list);
      std::reverse(ids.begin(), ids.end());
      for (xcb_window_t id : ids) {
        if (auto window = Describe(connection, &ewmh, id)) windows.push_back(std::move(*window));
      }
    }
    xcb_ewmh_connection_wipe(&ewmh);
    return windows;
  }

 private:
  static std::optional<TopLevelWindow> Describe(xcb_connection_t* c, xcb_ewmh_connection_t* ewmh, xcb_window_t id) {
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr));
    if (!attributes) return std::nullopt;  // gone since the list was read
    TopLevelWindow window;
    window.id = id;
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;

    xcb_ewmh_get_atoms_reply_t states{};
    if (xcb_ewmh_get_wm_state_reply(ewmh, xcb_ewmh_get_wm_state(ewmh, id), &states, nullptr)) {
      for (uint32_t i = 0; i < states.atoms_len; ++i)
        if (states.atoms[i] == ewmh->_NET_WM_STATE_HIDDEN) window.minimized = true;
      xcb_ewmh_get_atoms_reply_wipe(&states);
    }
    // A window carrying _NET_WM_STATE_HIDDEN counts as visible even when it is not viewable, so
    // minimised windows are reported as visible.
    window.visible = viewable || window.minimized;

    xcb_ewmh_get_utf8_strings_reply_t name{};
    // The UTF-8 _NET_WM_NAME is preferred; the legacy WM_NAME is read only when it is absent, up
    // to 1024 32-bit units.
    if (xcb_ewmh_get_wm_name_reply(ewmh, xcb_ewmh_get_wm_name(ewmh, id), &name, nullptr)) {
      window.title.assign(name.strings, name.strings_len);
      xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    } else {
      const XcbReply<xcb_get_property_reply_t> legacy(xcb_get_property_reply(
          c, xcb_get_property(c, 0, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 1024), nullptr));
      if (legacy) {
        window.title.assign(static_cast<const char*>(xcb_get_property_value(legacy.get())),
                            static_cast<size_t>(xcb_get_property_value_length(legacy.get())));
      }
    }
    // Some clients include the terminating zero in the property.
    if (auto zero = window.title.find('\0'); zero != std::string::npos) window.title.resize(zero);

    uint32_t pid = 0;
    // pid stays 0 when the window has no _NET_WM_PID property.
    if (xcb_ewmh_get_wm_pid_reply(ewmh, xcb_ewmh_get_wm_pid(ewmh, id), &pid, nullptr)) window.pid = pid;
    return window;
  }
};

}  // namespace

std::unique_ptr<WindowSystem> MakeX11WindowSystem() { return std::make_unique<X11WindowSystem>(); }

}  // namespace platform
