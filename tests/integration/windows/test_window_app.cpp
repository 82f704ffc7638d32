// Opens top-level windows with the given titles ("-" for a window without a
// title), names its process on each (_NET_WM_PID), prints the window ids one
// per line, and keeps them open until stdin closes.
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  // A null display name takes the server from DISPLAY; on a failed connection the program exits 1
  // and prints no ids.
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto atom = [c](const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    // A failed reply yields XCB_ATOM_NONE; freeing a null reply does nothing.
    const xcb_atom_t a = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return a;
  };
  const xcb_atom_t net_wm_name = atom("_NET_WM_NAME");
  const xcb_atom_t net_wm_pid = atom("_NET_WM_PID");
  const xcb_atom_t utf8 = atom("UTF8_STRING");
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  for (int i = 1; i < argc; ++i) {
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = {screen->white_pixel};
    // Each window is offset by 40 px per argument, so window 1 sits at x=40 and window 2 at x=80.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<int16_t>(40 * i), 40, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
    // "-" sets no _NET_WM_NAME, giving a window without a title.
    if (std::strcmp(argv[i], "-") != 0)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, net_wm_name, utf8, 8,
                          static_cast<uint32_t>(std::strlen(argv[i])), argv[i]);
    // Every window gets the PID as one 32-bit CARDINAL.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, net_wm_pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_map_window(c, w);
    std::printf("%u\n", w);
  }
  // Requests and stdout are flushed before blocking, so the windows exist by the time the parent
  // reads their ids.
  xcb_flush(c);
  std::fflush(stdout);
  char buffer[64];
  // Blocks until stdin reaches EOF or fails. Disconnecting then lets the server destroy this
  // client's windows.
  while (::read(0, buffer, sizeof buffer) > 0) {
  }
  xcb_disconnect(c);
  return 0;
}
