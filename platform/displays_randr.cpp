#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/displays.h"

namespace platform {
namespace {

constexpr const char* kExtendedMonitorName = "TARNEL-EXTEND";

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// One short-lived connection per call: the library is used from several
// threads, and a connection is cheap next to a display switch.
class XConnection {
 public:
  XConnection() {
    int screen_number = 0;
    connection_.reset(xcb_connect(nullptr, &screen_number));
    if (xcb_connection_has_error(connection_.get()) != 0) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_.get()));
    for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem > 0) screen_ = it.data;
  }
  bool ok() const { return screen_ != nullptr; }
  xcb_connection_t* get() const { return connection_.get(); }
  xcb_screen_t* screen() const { return screen_; }

 private:
  std::unique_ptr<xcb_connection_t, XcbDisconnect> connection_;
  xcb_screen_t* screen_ = nullptr;
};

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::vector<Monitor> QueryMonitors(const XConnection& x) {
  std::vector<Monitor> monitors;
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(x.get(), xcb_randr_get_monitors(x.get(), x.screen()->root, 1), nullptr));
  if (!reply) return monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    Monitor m;
    m.name = AtomName(x.get(), it.data->name);
    m.x = it.data->x;
    m.y = it.data->y;
    m.width = it.data->width;
    m.height = it.data->height;
    m.primary = it.data->primary != 0;
    bool repeated = false;
    for (const Monitor& seen : monitors) repeated = repeated || (seen.name == m.name && seen.x == m.x && seen.y == m.y);
    if (!repeated) monitors.push_back(m);
  }
  return monitors;
}

class RandrDisplays final : public Displays {
 public:
  std::vector<Monitor> ListMonitors() override {
    XConnection x;
    if (!x.ok()) return {};
    return QueryMonitors(x);
  }

  Monitor PrimaryMonitor() override {
    XConnection x;
    if (!x.ok()) return {};
    auto monitors = QueryMonitors(x);
    for (const Monitor& m : monitors)
      if (m.primary) return m;
    if (!monitors.empty()) return monitors.front();
    Monitor whole;
    whole.width = x.screen()->width_in_pixels;
    whole.height = x.screen()->height_in_pixels;
    return whole;
  }

  bool Switch(DisplayMode mode) override {
    XConnection x;
    if (!x.ok()) return false;
    xcb_intern_atom_reply_t* raw = xcb_intern_atom_reply(
        x.get(), xcb_intern_atom(x.get(), 0, static_cast<uint16_t>(strlen(kExtendedMonitorName)), kExtendedMonitorName),
        nullptr);
    XcbReply<xcb_intern_atom_reply_t> atom(raw);
    if (!atom) return false;
    const auto monitors = QueryMonitors(x);
    bool have_extended = false;
    for (const Monitor& m : monitors) have_extended = have_extended || m.name == kExtendedMonitorName;

    if (mode == DisplayMode::kInternal) {
      if (!have_extended) return true;
      return xcb_request_check(x.get(), xcb_randr_delete_monitor_checked(x.get(), x.screen()->root, atom->atom)) ==
             nullptr;
    }
    if (have_extended || monitors.size() >= 2) return true;
    Monitor primary = monitors.empty() ? Monitor{} : monitors.front();
    for (const Monitor& m : monitors)
      if (m.primary) primary = m;
    if (monitors.empty()) {
      primary.width = x.screen()->width_in_pixels;
      primary.height = x.screen()->height_in_pixels;
    }
    // A logical monitor right of the primary, the same size. It must lie on the
    // framebuffer; grow the framebuffer when the server allows it.
    const int needed_width = primary.x + 2 * primary.width;
    if (needed_width > x.screen()->width_in_pixels) {
      const uint32_t mm_w = x.screen()->width_in_millimeters * needed_width / std::max<int>(1, x.screen()->width_in_pixels);
      xcb_generic_error_t* error = xcb_request_check(
          x.get(), xcb_randr_set_screen_size_checked(x.get(), x.screen()->root, static_cast<uint16_t>(needed_width),
                                                     x.screen()->height_in_pixels, mm_w,
                                                     x.screen()->height_in_millimeters));
      if (error != nullptr) {
        std::free(error);
        return false;
      }
    }
    xcb_randr_monitor_info_t info{};
    info.name = atom->atom;
    info.primary = 0;
    info.automatic = 0;
    info.nOutput = 0;
    info.x = static_cast<int16_t>(primary.x + primary.width);
    info.y = static_cast<int16_t>(primary.y);
    info.width = static_cast<uint16_t>(primary.width);
    info.height = static_cast<uint16_t>(primary.height);
    info.width_in_millimeters = 508;
    info.height_in_millimeters = 286;
    xcb_generic_error_t* error =
        xcb_request_check(x.get(), xcb_randr_set_monitor_checked(x.get(), x.screen()->root, &info));
    if (error != nullptr) {
      std::free(error);
      return false;
    }
    return true;
  }
};

}  // namespace

std::unique_ptr<Displays> MakeRandrDisplays() { return std::make_unique<RandrDisplays>(); }

}  // namespace platform
