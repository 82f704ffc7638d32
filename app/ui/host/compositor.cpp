/*
 * Tells whether windows can blend with what lies behind them. Any Wayland platform counts as
 * composited; on X11 it asks whether some client owns the compositing-manager selection for screen
 * 0, and every other platform counts as not composited.
 */
#include "app/ui/host/compositor.h"

#include <QGuiApplication>
#include <QScreen>
#include <memory>
#include <string>

#include <xcb/xcb.h>

namespace vantrel::ui {

bool CompositorRunning() {
  const QString platform = QGuiApplication::platformName();
  if (platform.startsWith(QLatin1String("wayland"))) return true;  // Wayland compositors always blend
  if (platform != QLatin1String("xcb")) return false;
  // A missing X11 interface or connection gives false rather than an error.
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return false;
  // A compositing manager owns the selection _NET_WM_CM_S<screen>.
  const std::string name = "_NET_WM_CM_S" + std::to_string(0);
  // The second argument asks only for an existing atom, so if no client ever created the name the
  // reply holds XCB_ATOM_NONE and no manager can own it.
  const xcb_intern_atom_cookie_t atom_cookie = xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str());
  // XCB replies are allocated with malloc, so each one is owned by a unique_ptr that releases it
  // with free on every return path.
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection, atom_cookie, nullptr), &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &std::free);
  // A null reply (the request failed) or no owner window both mean no compositing manager runs.
  return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace vantrel::ui
