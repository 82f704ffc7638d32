// Test pictures on the X screen: a backdrop covering the whole framebuffer
// and ordinary (window-managed) windows, each filled with a known pattern.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/x_connection.h"
#include "tests/support/h264_check.h"

namespace testsupport {

using Pattern = std::function<Rgb(int x, int y)>;

class XTestScreen {
 public:
  XTestScreen() : screen_(x_.screen()) {}
  ~XTestScreen() {
    for (xcb_window_t window : windows_) xcb_destroy_window(c(), window);
    for (xcb_pixmap_t pixmap : pixmaps_) xcb_free_pixmap(c(), pixmap);
    if (screen_ != nullptr) xcb_flush(c());
  }
  bool ok() const { return screen_ != nullptr; }
  int width() const { return screen_->width_in_pixels; }
  int height() const { return screen_->height_in_pixels; }

  // An unmanaged window over the whole framebuffer showing pattern(x, y).
  xcb_window_t Backdrop(const Pattern& pattern) {
    const xcb_window_t window = Create(0, 0, width(), height(), true);
    Map(window);
    // Below the window manager's frames, so managed windows stay visible.
    const uint32_t below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(c(), window, XCB_CONFIG_WINDOW_STACK_MODE, below);
    Fill(window, width(), height(), pattern);
    return window;
  }

  // A managed top-level window of width x height showing pattern(x, y) in
  // its own coordinates; placed by the window manager.
  xcb_window_t ManagedWindow(int width, int height, const Pattern& pattern) {
    const xcb_window_t window = Create(100, 100, width, height, false);
    Map(window);
    Fill(window, width, height, pattern);
    return window;
  }

  // Asks for a new position (the window manager carries it out; bounded
  // wait until the window has moved) and repaints.
  void Move(xcb_window_t window, int x, int y, int width, int height, const Pattern& pattern) {
    const std::pair<int, int> before = Position(window);
    const uint32_t position[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(c(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    Sync();
    for (int i = 0; i < 300 && Position(window) == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Fill(window, width, height, pattern);
  }

  // Withdraws the window (x11grab's reads of it then fail), and brings it back.
  void Unmap(xcb_window_t window) {
    xcb_unmap_window(c(), window);
    Sync();
  }
  void Remap(xcb_window_t window, int width, int height, const Pattern& pattern) {
    Map(window);
    Fill(window, width, height, pattern);
  }

  // Root-relative position of a window's top-left corner.
  std::pair<int, int> Position(xcb_window_t window) {
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> reply(
        xcb_translate_coordinates_reply(c(), xcb_translate_coordinates(c(), window, screen_->root, 0, 0), nullptr),
        &std::free);
    return reply ? std::pair<int, int>{reply->dst_x, reply->dst_y} : std::pair<int, int>{-1, -1};
  }

  void WarpPointer(int x, int y) {
    xcb_warp_pointer(c(), XCB_NONE, screen_->root, 0, 0, 0, 0, static_cast<int16_t>(x), static_cast<int16_t>(y));
    Sync();
  }

  void Sync() { std::free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr)); }

  // Puts a window above all others.
  void Raise(xcb_window_t window) {
    const uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c(), window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    Sync();
  }

  // A screen-sized pixmap showing pattern(x, y), for Show.
  xcb_pixmap_t Pixmap(const Pattern& pattern) {
    const xcb_pixmap_t pixmap = xcb_generate_id(c());
    xcb_create_pixmap(c(), screen_->root_depth, pixmap, screen_->root, static_cast<uint16_t>(width()),
                      static_cast<uint16_t>(height()));
    pixmaps_.push_back(pixmap);
    Paint(pixmap, 0, 0, width(), height(), pattern);
    return pixmap;
  }

  // Copies a Pixmap over the whole window in one request: the X server does
  // the work, so a client can change the whole screen at a high rate cheaply.
  void Show(xcb_pixmap_t pixmap, xcb_window_t window) {
    const xcb_gcontext_t gc = xcb_generate_id(c());
    xcb_create_gc(c(), gc, window, 0, nullptr);
    xcb_copy_area(c(), pixmap, window, gc, 0, 0, 0, 0, static_cast<uint16_t>(width()),
                  static_cast<uint16_t>(height()));
    xcb_free_gc(c(), gc);
    Sync();
  }

 private:
  xcb_connection_t* c() const { return x_.get(); }

  xcb_window_t Create(int x, int y, int width, int height, bool override_redirect) {
    const xcb_window_t window = xcb_generate_id(c());
    const uint32_t values[] = {override_redirect ? 1u : 0u};
    xcb_create_window(c(), XCB_COPY_FROM_PARENT, window, screen_->root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    windows_.push_back(window);
    return window;
  }

  void Map(xcb_window_t window) {
    xcb_map_window(c(), window);
    Sync();
    // Bounded wait for the window manager to map it.
    for (int i = 0; i < 500; ++i) {
      std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
          xcb_get_window_attributes_reply(c(), xcb_get_window_attributes(c(), window), nullptr), &std::free);
      if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  // Puts the pattern into the window in strips small enough for one request.
  void Fill(xcb_window_t window, int width, int height, const Pattern& pattern) {
    Paint(window, 0, 0, width, height, pattern);
  }

 public:
  // Puts pattern(x, y) (window coordinates) into a rectangle of the window;
  // a rectangle of up to about a megapixel goes in one request.
  void Paint(xcb_window_t window, int left, int top_edge, int width, int height, const Pattern& pattern) {
    const xcb_gcontext_t gc = xcb_generate_id(c());
    xcb_create_gc(c(), gc, window, 0, nullptr);
    const int rows_per_strip = std::max(1, static_cast<int>(xcb_get_maximum_request_length(c()) * 4 / 2) / (width * 4));
    std::vector<uint8_t> strip;
    for (int top = 0; top < height; top += rows_per_strip) {
      const int rows = std::min(rows_per_strip, height - top);
      strip.assign(static_cast<size_t>(rows) * width * 4, 0);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
          const Rgb p = pattern(left + x, top_edge + top + y);
          uint8_t* px = &strip[(static_cast<size_t>(y) * width + x) * 4];
          px[0] = p.b;  // 24-bit TrueColor in 32-bit pixels, little-endian BGRX
          px[1] = p.g;
          px[2] = p.r;
        }
      xcb_put_image(c(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, static_cast<uint16_t>(width),
                    static_cast<uint16_t>(rows), static_cast<int16_t>(left), static_cast<int16_t>(top_edge + top), 0,
                    24,
                    static_cast<uint32_t>(strip.size()), strip.data());
    }
    xcb_free_gc(c(), gc);
    Sync();
  }

 private:

  platform::XConnection x_;
  xcb_screen_t* screen_;  // null when there is no X server
  std::vector<xcb_window_t> windows_;
  std::vector<xcb_pixmap_t> pixmaps_;
};

}  // namespace testsupport
