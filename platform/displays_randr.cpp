// Monitors and the extend/internal switch through RandR on $DISPLAY.
//
// "extend" puts a second monitor right of the primary one:
//  - a connected but unused output, when there is one, driven by a free CRTC
//    in its preferred mode (the framebuffer is grown to hold it);
//  - otherwise a logical RandR 1.5 monitor of the primary's size. It must lie
//    on the framebuffer: the framebuffer is grown when the server allows it
//    (Xvfb cannot grow past its start size; there the monitor fits only when
//    the screen was started wide enough).
// "internal" removes the logical monitor and turns off every active CRTC that
// does not drive the primary output, and gives the screen back the size it
// had before "extend" grew it.
#include <sys/uio.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "platform/displays.h"
#include "platform/x_connection.h"

namespace platform {
namespace {

constexpr const char* kExtendedMonitorName = "TARNEL-EXTEND";

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom) {
  XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!reply) return {};
  return std::string(xcb_get_atom_name_name(reply.get()),
                     static_cast<size_t>(xcb_get_atom_name_name_length(reply.get())));
}

std::optional<xcb_atom_t> InternAtom(const XConnection& x, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      x.get(), xcb_intern_atom(x.get(), 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  if (!reply) return std::nullopt;
  return reply->atom;
}

std::vector<Monitor> QueryMonitors(const XConnection& x) {
  std::vector<Monitor> monitors;
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(x.get(), xcb_randr_get_monitors(x.get(), x.root(), 1), nullptr));
  if (!reply) return monitors;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
    Monitor m;
    m.name = AtomName(x.get(), it.data->name);
    m.x = it.data->x;
    m.y = it.data->y;
    m.width = it.data->width;
    m.height = it.data->height;
    m.primary = it.data->primary != 0;
    bool repeated = false;
    for (const Monitor& seen : monitors) repeated = repeated || seen.name == m.name;
    if (!repeated) monitors.push_back(m);
  }
  return monitors;
}

Monitor PrimaryOf(const XConnection& x, const std::vector<Monitor>& monitors) {
  for (const Monitor& m : monitors)
    if (m.primary) return m;
  if (!monitors.empty()) return monitors.front();
  Monitor whole;
  whole.width = x.screen()->width_in_pixels;
  whole.height = x.screen()->height_in_pixels;
  return whole;
}

// Grows the framebuffer to at least width x height; true when it is that large.
bool EnsureFramebuffer(const XConnection& x, int width, int height) {
  const int current_w = x.screen()->width_in_pixels;
  const int current_h = x.screen()->height_in_pixels;
  if (width <= current_w && height <= current_h) return true;
  const int new_w = std::max(width, current_w);
  const int new_h = std::max(height, current_h);
  const uint32_t mm_w =
      x.screen()->width_in_millimeters * static_cast<uint32_t>(new_w) / static_cast<uint32_t>(std::max(1, current_w));
  const uint32_t mm_h =
      x.screen()->height_in_millimeters * static_cast<uint32_t>(new_h) / static_cast<uint32_t>(std::max(1, current_h));
  return x.Check(xcb_randr_set_screen_size_checked(x.get(), x.root(), static_cast<uint16_t>(new_w),
                                                   static_cast<uint16_t>(new_h), mm_w, mm_h));
}

// RRSetMonitor, serialised here: the generated xcb_randr_set_monitor of
// libxcb 1.15 trips an assertion in xcb_send_request.
bool SetMonitor(const XConnection& x, const xcb_randr_monitor_info_t& info) {
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(x.get(), &xcb_randr_id);
  if (randr == nullptr || randr->present == 0) return false;
  struct {
    uint8_t major_opcode;
    uint8_t minor_opcode;
    uint16_t length;  // in 4-byte units, header included
    xcb_window_t window;
    xcb_randr_monitor_info_t monitor;  // 24 bytes, no outputs
  } request{};
  static_assert(sizeof request == 32);
  request.major_opcode = randr->major_opcode;
  request.minor_opcode = XCB_RANDR_SET_MONITOR;
  request.length = sizeof request / 4;
  request.window = x.root();
  request.monitor = info;
  request.monitor.nOutput = 0;
  iovec parts[3] = {};
  parts[2].iov_base = &request;
  parts[2].iov_len = sizeof request;
  xcb_protocol_request_t protocol{1, &xcb_randr_id, XCB_RANDR_SET_MONITOR, 1};
  const xcb_void_cookie_t cookie{
      xcb_send_request(x.get(), XCB_REQUEST_CHECKED | XCB_REQUEST_RAW, parts + 2, &protocol)};
  return x.Check(cookie);
}

struct ScreenResources {
  XcbReply<xcb_randr_get_screen_resources_current_reply_t> reply;
  std::span<const xcb_randr_crtc_t> crtcs;
  std::span<const xcb_randr_output_t> outputs;
  std::span<const xcb_randr_mode_info_t> modes;
};

std::optional<ScreenResources> QueryResources(const XConnection& x) {
  ScreenResources r;
  r.reply.reset(xcb_randr_get_screen_resources_current_reply(
      x.get(), xcb_randr_get_screen_resources_current(x.get(), x.root()), nullptr));
  if (!r.reply) return std::nullopt;
  const auto* reply = r.reply.get();
  r.crtcs = {xcb_randr_get_screen_resources_current_crtcs(reply),
             static_cast<size_t>(xcb_randr_get_screen_resources_current_crtcs_length(reply))};
  r.outputs = {xcb_randr_get_screen_resources_current_outputs(reply),
               static_cast<size_t>(xcb_randr_get_screen_resources_current_outputs_length(reply))};
  r.modes = {xcb_randr_get_screen_resources_current_modes(reply),
             static_cast<size_t>(xcb_randr_get_screen_resources_current_modes_length(reply))};
  return r;
}

XcbReply<xcb_randr_get_crtc_info_reply_t> CrtcInfo(const XConnection& x, xcb_randr_crtc_t crtc,
                                                   xcb_timestamp_t config_timestamp) {
  return XcbReply<xcb_randr_get_crtc_info_reply_t>(
      xcb_randr_get_crtc_info_reply(x.get(), xcb_randr_get_crtc_info(x.get(), crtc, config_timestamp), nullptr));
}

// A connected output without a CRTC, lit in its preferred mode right of the primary.
bool EnableSpareOutput(const XConnection& x, const Monitor& primary) {
  std::optional<ScreenResources> resources = QueryResources(x);
  if (!resources) return false;
  const xcb_timestamp_t config_time = resources->reply->config_timestamp;
  for (const xcb_randr_output_t output : resources->outputs) {
    XcbReply<xcb_randr_get_output_info_reply_t> info(
        xcb_randr_get_output_info_reply(x.get(), xcb_randr_get_output_info(x.get(), output, config_time), nullptr));
    if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc != XCB_NONE ||
        xcb_randr_get_output_info_modes_length(info.get()) == 0)
      continue;
    const xcb_randr_mode_t mode = xcb_randr_get_output_info_modes(info.get())[0];  // preferred modes come first
    const auto mode_info = std::find_if(resources->modes.begin(), resources->modes.end(),
                                        [&](const xcb_randr_mode_info_t& m) { return m.id == mode; });
    if (mode_info == resources->modes.end()) continue;
    const std::span<const xcb_randr_crtc_t> usable(
        xcb_randr_get_output_info_crtcs(info.get()),
        static_cast<size_t>(xcb_randr_get_output_info_crtcs_length(info.get())));
    for (const xcb_randr_crtc_t crtc : usable) {
      auto crtc_info = CrtcInfo(x, crtc, config_time);
      if (!crtc_info || crtc_info->mode != XCB_NONE || xcb_randr_get_crtc_info_outputs_length(crtc_info.get()) != 0)
        continue;
      const int left = primary.x + primary.width;
      if (!EnsureFramebuffer(x, left + mode_info->width, std::max<int>(primary.y + mode_info->height, primary.height)))
        return false;
      XcbReply<xcb_randr_set_crtc_config_reply_t> set(xcb_randr_set_crtc_config_reply(
          x.get(),
          xcb_randr_set_crtc_config(x.get(), crtc, XCB_CURRENT_TIME, config_time, static_cast<int16_t>(left),
                                    static_cast<int16_t>(primary.y), mode, XCB_RANDR_ROTATION_ROTATE_0, 1, &output),
          nullptr));
      return set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
    }
  }
  return false;
}

bool AddLogicalMonitor(const XConnection& x, const Monitor& primary, xcb_atom_t name) {
  if (!EnsureFramebuffer(x, primary.x + 2 * primary.width, primary.y + primary.height)) return false;
  xcb_randr_monitor_info_t info{};
  info.name = name;
  info.x = static_cast<int16_t>(primary.x + primary.width);
  info.y = static_cast<int16_t>(primary.y);
  info.width = static_cast<uint16_t>(primary.width);
  info.height = static_cast<uint16_t>(primary.height);
  info.width_in_millimeters = 508;
  info.height_in_millimeters = 286;
  return SetMonitor(x, info);
}

// Turns off every lit CRTC that does not drive the primary output (the first
// lit one when no output is primary). True when nothing failed.
bool DisableSecondaryCrtcs(const XConnection& x) {
  std::optional<ScreenResources> resources = QueryResources(x);
  if (!resources) return false;
  XcbReply<xcb_randr_get_output_primary_reply_t> primary(
      xcb_randr_get_output_primary_reply(x.get(), xcb_randr_get_output_primary(x.get(), x.root()), nullptr));
  const xcb_randr_output_t primary_output = primary ? primary->output : XCB_NONE;
  const xcb_timestamp_t config_time = resources->reply->config_timestamp;
  bool kept_one = false;
  bool ok = true;
  for (const xcb_randr_crtc_t crtc : resources->crtcs) {
    auto info = CrtcInfo(x, crtc, config_time);
    if (!info || info->mode == XCB_NONE) continue;
    const std::span<const xcb_randr_output_t> outputs(
        xcb_randr_get_crtc_info_outputs(info.get()),
        static_cast<size_t>(xcb_randr_get_crtc_info_outputs_length(info.get())));
    const bool drives_primary = primary_output != XCB_NONE
                                    ? std::find(outputs.begin(), outputs.end(), primary_output) != outputs.end()
                                    : !kept_one;
    if (drives_primary) {
      kept_one = true;
      continue;
    }
    XcbReply<xcb_randr_set_crtc_config_reply_t> set(
        xcb_randr_set_crtc_config_reply(x.get(),
                                        xcb_randr_set_crtc_config(x.get(), crtc, XCB_CURRENT_TIME, config_time, 0, 0,
                                                                  XCB_NONE, XCB_RANDR_ROTATION_ROTATE_0, 0, nullptr),
                                        nullptr));
    ok = ok && set && set->status == XCB_RANDR_SET_CONFIG_SUCCESS;
  }
  return ok;
}

// The screen's size in pixels and millimetres.
struct ScreenSize {
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t width_mm = 0;
  uint32_t height_mm = 0;
};

ScreenSize SizeOf(const XConnection& x) {
  return {x.screen()->width_in_pixels, x.screen()->height_in_pixels, x.screen()->width_in_millimeters,
          x.screen()->height_in_millimeters};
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
    return PrimaryOf(x, QueryMonitors(x));
  }

  bool Switch(DisplayMode mode) override {
    XConnection x;
    if (!x.ok()) return false;
    const std::optional<xcb_atom_t> name = InternAtom(x, kExtendedMonitorName);
    if (!name) return false;
    const std::vector<Monitor> monitors = QueryMonitors(x);
    const bool have_logical =
        std::any_of(monitors.begin(), monitors.end(), [](const Monitor& m) { return m.name == kExtendedMonitorName; });
    if (mode == DisplayMode::kInternal) {
      bool ok = true;
      if (have_logical) ok = x.Check(xcb_randr_delete_monitor_checked(x.get(), x.root(), *name));
      ok = DisableSecondaryCrtcs(x) && ok;
      // The screen grew for the second desktop: give it back its size, so no
      // window is left on a part of it that no monitor shows.
      if (before_extend_) {
        const ScreenSize& size = *before_extend_;
        const ScreenSize now = SizeOf(x);
        if (now.width != size.width || now.height != size.height)
          ok = x.Check(xcb_randr_set_screen_size_checked(x.get(), x.root(), size.width, size.height, size.width_mm,
                                                         size.height_mm)) &&
               ok;
        before_extend_.reset();
      }
      return ok;
    }
    if (monitors.size() >= 2) return true;
    if (!before_extend_) before_extend_ = SizeOf(x);
    const Monitor primary = PrimaryOf(x, monitors);
    return EnableSpareOutput(x, primary) || AddLogicalMonitor(x, primary, *name);
  }

 private:
  // The screen's size before the last "extend" grew it; restored by "internal".
  std::optional<ScreenSize> before_extend_;
};

}  // namespace

std::unique_ptr<Displays> MakeRandrDisplays() { return std::make_unique<RandrDisplays>(); }

}  // namespace platform
