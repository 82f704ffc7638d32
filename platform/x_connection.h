// The X server side shared by the platform's X11 adapters (displays, capture
// devices, window system): one connection to $DISPLAY with its default
// screen, and owned xcb replies.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace platform {

struct XcbFree {
  void operator()(void* p) const { std::free(p); }
};
// An xcb reply (or error), freed when it goes.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// One short-lived connection per call: the library is used from several
// threads, and a connection is cheap next to what is asked over it.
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
  // Connected, and the default screen was found.
  bool ok() const { return screen_ != nullptr; }
  xcb_connection_t* get() const { return connection_.get(); }
  xcb_screen_t* screen() const { return screen_; }
  xcb_window_t root() const { return screen_->root; }

  // Sends a request and waits for its error; true when there was none.
  bool Check(xcb_void_cookie_t cookie) const {
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(get(), cookie));
    return !error;
  }

 private:
  struct Disconnect {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
  };
  std::unique_ptr<xcb_connection_t, Disconnect> connection_;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace platform
