/*
 * Captures a screen rectangle, or a tracked window's area, into a shared-memory picture and
 * reports which rows changed. Open requires the DAMAGE, MIT-SHM and XFIXES extensions and a 32-bit
 * BGRX screen. It then creates a raw damage object on the root and subscribes to cursor shape
 * changes. Each Wait drains events, turning damage, cursor changes and pointer moves into merged
 * row bands in pending_. Once rows are pending, Grab reads only those rows, blends the pointer
 * over them and hands them to the frame as its changed rows. Window events make the area follow
 * the tracked window and pause capture while it is hidden.
 */
#include "platform/x11_damage_source.h"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/x_connection.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Width or height of zero or less counts as empty, which is how Intersect reports no overlap.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The result has negative size when the rectangles do not meet, e.g. {0,0,10,10} and {20,0,5,5}
// give left 20, right 10, width -10, so callers test empty().
Rect Intersect(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
  return Rect{left, top, right - left, bottom - top};
}

// A System V shared-memory segment attached to this process and to the X
// server; detached from both and removed when it goes.
class SharedImage {
 public:
  // Creates a private segment of the given size, attaches it here and asks the server to attach it
  // too. When any step fails, ok() is false and the destructor does nothing.
  SharedImage(xcb_connection_t* connection, size_t bytes) : connection_(connection) {
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {  // NOLINT(performance-no-int-to-ptr): shmat's failure value
      shmctl(id, IPC_RMID, nullptr);
      return;
    }
    segment_ = xcb_generate_id(connection);
    // The checked attach is waited for, so a server that cannot attach the segment is found here
    // rather than at the first image read.
    const XcbReply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_shm_attach_checked(connection, segment_, static_cast<uint32_t>(id), 0)));
    // Marked for removal at once: the segment goes when both sides detach,
    // even if this process dies.
    shmctl(id, IPC_RMID, nullptr);
    // The server never attached it, so only the local mapping is dropped.
    if (error) {
      shmdt(address);
      segment_ = 0;
      return;
    }
    data_ = static_cast<uint8_t*>(address);
    size_ = bytes;
  }
  // The server-side detach is flushed before the local detach; a null data_ means nothing was
  // attached.
  ~SharedImage() {
    if (data_ == nullptr) return;
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
    shmdt(data_);
  }
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  bool ok() const { return data_ != nullptr; }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  xcb_shm_seg_t segment() const { return segment_; }

 private:
  xcb_connection_t* connection_;
  xcb_shm_seg_t segment_ = 0;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The pointer's shape, premultiplied ARGB, and its hot spot.
struct PointerImage {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<uint32_t> pixels;
};

class X11DamageSource final : public FrameSource {
 public:
  explicit X11DamageSource(const X11CaptureArea& area) : area_(area) {}
  // The damage object is destroyed only when Open got that far and the connection still works.
  ~X11DamageSource() override {
    if (damage_ != 0 && x_.ok()) {
      xcb_damage_destroy(x_.get(), damage_);
      xcb_flush(x_.get());
    }
  }

  // Must succeed before Wait is used; on failure `error` names the first missing piece and
  // OpenX11DamageSource discards the object.
  bool Open(std::string* error) {
    if (!x_.ok()) return Fail(error, "cannot connect to the X display");
    xcb_connection_t* c = x_.get();
    xcb_prefetch_extension_data(c, &xcb_damage_id);
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    xcb_prefetch_extension_data(c, &xcb_xfixes_id);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c, &xcb_damage_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (damage == nullptr || damage->present == 0) return Fail(error, "the X server has no DAMAGE extension");
    if (shm == nullptr || shm->present == 0) return Fail(error, "the X server has no MIT-SHM extension");
    if (xfixes == nullptr || xfixes->present == 0) return Fail(error, "the X server has no XFIXES extension");
    // Extension event codes are offsets from the base the server assigned; DrainEvents compares
    // incoming types against these computed values.
    damage_event_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    cursor_event_ = xfixes->first_event + XCB_XFIXES_CURSOR_NOTIFY;
    // Each extension answers only after its version was asked.
    const XcbReply<xcb_xfixes_query_version_reply_t> xfixes_version(
        xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    const XcbReply<xcb_damage_query_version_reply_t> damage_version(
        xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    if (!xfixes_version || !damage_version) return Fail(error, "the X server refused the DAMAGE/XFIXES versions");
    // The picture is handed on as BGR0 with 4 bytes per pixel, so a screen with any other layout
    // is refused rather than converted.
    if (!PixelLayoutIsBgrx()) return Fail(error, "the X screen is not 32-bit BGRX");

    // Selecting structure events on the tracked window delivers its moves, resizes, unmaps and
    // destruction; a failed check means the server does not know the id.
    if (area_.window) {
      const uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
      if (!x_.Check(xcb_change_window_attributes_checked(c, *area_.window, XCB_CW_EVENT_MASK, events)))
        return Fail(error, "the tracked window does not exist");
      if (!RefreshWindowArea()) return Fail(error, "the tracked window is not on the screen");
    } else {
      const Rect screen{0, 0, x_.screen()->width_in_pixels, x_.screen()->height_in_pixels};
      // A fixed area is clipped to the screen once, e.g. {1800,0,400,300} on a 1920x1080 screen
      // captures {1800,0,120,300}.
      area_root_ = Intersect(Rect{area_.x, area_.y, area_.width, area_.height}, screen);
      if (area_root_.empty()) return Fail(error, "the capture area is off the screen");
    }
    // Resize also marks every row pending, so the first Wait yields a full frame.
    if (!Resize(area_root_.width, area_root_.height)) return Fail(error, "no shared memory with the X server");

    damage_ = xcb_generate_id(c);
    // Damage is tracked on the whole root with one rectangle per notify; AddDamage keeps only the
    // part inside the captured area.
    if (!x_.Check(xcb_damage_create_checked(c, damage_, x_.root(), XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES)))
      return Fail(error, "the X server refused a damage object on the root window");
    xcb_xfixes_select_cursor_input(c, x_.root(), XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    xcb_flush(c);
    return true;
  }

  // Returns kFrame with fresh rows and kUnchanged when the deadline passes without changes. It
  // returns kPaused while the tracked window is hidden or when a read failed, and kFailed when the
  // connection broke.
  FrameWait Wait(Clock::time_point deadline) override {
    for (;;) {
      if (!DrainEvents()) return FrameWait::kFailed;
      if (window_gone_) {
        if (Clock::now() >= deadline) return FrameWait::kPaused;
        Sleep(deadline);
        continue;
      }
      const Clock::time_point now = Clock::now();
      // The pointer position is polled at most once per pointer_interval; cursor events only
      // report shape changes.
      if (area_.draw_pointer && now >= next_pointer_check_) {
        CheckPointer();
        next_pointer_check_ = now + area_.pointer_interval;
      }
      if (!pending_.empty()) return Grab() ? FrameWait::kFrame : FrameWait::kPaused;
      if (now >= deadline) return FrameWait::kUnchanged;
      // Sleeps until the next pointer check or the deadline, whichever comes first; Sleep also
      // wakes as soon as the server sends anything.
      Sleep(area_.draw_pointer ? std::min(deadline, next_pointer_check_) : deadline);
    }
  }

  const FrameView& Frame() const override { return frame_; }
  int width() const override { return area_root_.width; }
  int height() const override { return area_root_.height; }
  std::string Describe() const override {
    const std::string where = std::to_string(area_root_.width) + "x" + std::to_string(area_root_.height) + "+" +
                              std::to_string(area_root_.x) + "+" + std::to_string(area_root_.y);
    return std::string("X11 damage+shm ") + (area_.window ? "window " + std::to_string(*area_.window) + " at " : "") +
           where;
  }
  std::string Error() const override { return error_; }
  FrameSourceCounters Counters() const override { return counters_; }

 private:
  static bool Fail(std::string* error, const char* why) {
    if (error != nullptr) *error = why;
    return false;
  }

  // True only when the server is LSB-first, the root depth uses 32 bits per pixel, and the root
  // visual's masks put blue, green and red in the low three bytes. Among pixmap formats, the last
  // one listed for the root depth decides.
  bool PixelLayoutIsBgrx() const {
    const xcb_setup_t* setup = xcb_get_setup(x_.get());
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool bpp32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
      if (it.data->depth == x_.screen()->root_depth) bpp32 = it.data->bits_per_pixel == 32;
    for (auto depth = xcb_screen_allowed_depths_iterator(x_.screen()); depth.rem > 0; xcb_depth_next(&depth))
      for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem > 0; xcb_visualtype_next(&visual))
        if (visual.data->visual_id == x_.screen()->root_visual)
          return bpp32 && visual.data->red_mask == 0xff0000 && visual.data->green_mask == 0xff00 &&
                 visual.data->blue_mask == 0xff;
    return false;
  }

  // A new picture size: a new segment, and everything is to be read.
  bool Resize(int width, int height) {
    // Four bytes per pixel, e.g. 1920x1080 needs 8294400 bytes; a segment already big enough is
    // kept when the picture shrinks.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!image_ || image_->size() < bytes) {
      image_.reset();  // detach the old segment before the new one is made
      image_ = std::make_unique<SharedImage>(x_.get(), bytes);
      if (!image_->ok()) return false;
    }
    frame_.data = image_->data();
    frame_.stride = width * 4;
    frame_.width = width;
    frame_.height = height;
    frame_.format = AV_PIX_FMT_BGR0;
    pending_.clear();
    // Every row becomes pending, and the pointer band is forgotten since those rows are read
    // anyway.
    AddRowBand(pending_, RowBand{0, height});
    pointer_band_.reset();
    return true;
  }

  // The tracked window's client area in root coordinates, clipped to the
  // screen; picks up moves and size changes. False when it is not viewable.
  bool RefreshWindowArea() {
    xcb_connection_t* c = x_.get();
    // All three requests go out before any reply is awaited, costing one round trip instead of
    // three.
    const auto attributes_cookie = xcb_get_window_attributes(c, *area_.window);
    const auto geometry_cookie = xcb_get_geometry(c, *area_.window);
    const auto position_cookie = xcb_translate_coordinates(c, *area_.window, x_.root(), 0, 0);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributes_cookie, nullptr));
    const XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometry_cookie, nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> position(
        xcb_translate_coordinates_reply(c, position_cookie, nullptr));
    // A window that is unmapped, or whose ancestor is unmapped, fails here; dst_x and dst_y give
    // its origin in root coordinates.
    if (!attributes || !geometry || !position || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return false;
    window_full_ = Rect{position->dst_x, position->dst_y, geometry->width, geometry->height};
    // The picture keeps the window's size; parts off the screen stay black.
    const Rect area{window_full_.x, window_full_.y, window_full_.width, window_full_.height};
    // Unchanged geometry leaves the pending rows as they are.
    if (area == area_root_) return true;
    const bool resized = area.width != area_root_.width || area.height != area_root_.height;
    area_root_ = area;
    // A size change goes through Resize, which reallocates if needed and marks every row pending.
    // A pure move keeps the segment but marks every row pending too.
    if (resized && image_) return Resize(area.width, area.height);
    pending_.clear();
    AddRowBand(pending_, RowBand{0, area_root_.height});  // moved: everything is new
    return true;
  }

  // Damage in root coordinates → rows of the picture still to be read.
  void AddDamage(const Rect& damaged) {
    // E.g. with area_root_ {100,200,640,480}, damage {0,250,1920,10} becomes picture rows 50 to
    // 60.
    const Rect hit = Intersect(damaged, area_root_);
    if (hit.empty()) return;
    AddRowBand(pending_, RowBand{hit.y - area_root_.y, hit.y - area_root_.y + hit.height});
  }

  // Handles what the server sent; false when the connection broke.
  bool DrainEvents() {
    xcb_connection_t* c = x_.get();
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(c)}) {
      // The top bit flags events sent by another client through SendEvent; masking it handles
      // those like server events.
      const uint8_t type = event->response_type & 0x7f;
      if (type == damage_event_) {
        ++counters_.change_events;
        const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
        AddDamage(Rect{notify->area.x, notify->area.y, notify->area.width, notify->area.height});
      } else if (type == cursor_event_) {
        pointer_image_.reset();  // new shape: read again when drawn
        if (pointer_band_) AddRowBand(pending_, *pointer_band_);
      } else if (area_.window && (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY)) {
        window_gone_ = true;
      } else if (area_.window && (type == XCB_MAP_NOTIFY || type == XCB_CONFIGURE_NOTIFY)) {
        // A map resumes capture. After a map, or on a configure while shown, the geometry is
        // reread, and a window that no longer reads as viewable pauses capture again.
        if (type == XCB_MAP_NOTIFY) window_gone_ = false;
        if (!window_gone_ && !RefreshWindowArea()) window_gone_ = true;
      }
    }
    // xcb_poll_for_event returns null both for an empty queue and a failed connection, so the
    // error state is checked separately.
    if (xcb_connection_has_error(c) != 0) {
      error_ = "the connection to the X server broke";
      return false;
    }
    return true;
  }

  void Sleep(Clock::time_point until) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // Polling the connection's descriptor lets any incoming event end the sleep early.
    pollfd fd{xcb_get_file_descriptor(x_.get()), POLLIN, 0};
    // Round up, so the wait does not end just before the deadline and spin.
    poll(&fd, 1, static_cast<int>(std::max<int64_t>(0, wait.count() + 1)));
  }

  // The pointer moved or changed its shape: its old and new rows are new.
  void CheckPointer() {
    xcb_connection_t* c = x_.get();
    const XcbReply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(c, xcb_query_pointer(c, x_.root()), nullptr));
    if (!pointer) return;
    const std::pair<int, int> at{pointer->root_x, pointer->root_y};
    // A cursor event clears pointer_image_, which forces a reread here even when the pointer has
    // not moved.
    if (at == pointer_at_ && pointer_image_) return;
    pointer_at_ = at;
    // The rows the pointer was last drawn over must be reread to erase it, and its new rows to
    // draw it.
    if (pointer_band_) AddRowBand(pending_, *pointer_band_);
    if (!pointer_image_) pointer_image_ = ReadPointerImage();
    if (const std::optional<Rect> rect = PointerRect()) AddRowBand(pending_, RowBand{rect->y, rect->y + rect->height});
  }

  std::optional<PointerImage> ReadPointerImage() {
    xcb_connection_t* c = x_.get();
    const XcbReply<xcb_xfixes_get_cursor_image_reply_t> reply(
        xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
    if (!reply) return std::nullopt;
    PointerImage image{reply->width, reply->height, reply->xhot, reply->yhot, {}};
    const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    image.pixels.assign(pixels, pixels + static_cast<size_t>(reply->width) * reply->height);
    return image;
  }

  // The pointer's rectangle in picture coordinates, clipped; nullopt when
  // it is outside the picture.
  std::optional<Rect> PointerRect() const {
    if (!pointer_image_) return std::nullopt;
    // The top-left corner is the pointer position minus the hot spot, in picture coordinates. E.g.
    // a pointer at 300,260 with hot spot 2,2 over area_root_ at 100,200 gives 198,58.
    const Rect rect{pointer_at_.first - pointer_image_->xhot - area_root_.x,
                    pointer_at_.second - pointer_image_->yhot - area_root_.y, pointer_image_->width,
                    pointer_image_->height};
    const Rect clipped = Intersect(rect, Rect{0, 0, area_root_.width, area_root_.height});
    if (clipped.empty()) return std::nullopt;
    return clipped;
  }

  // Reads the pending rows into the picture and draws the pointer over them.
  bool Grab() {
    // The tracked window is measured again just before reading, so a move since the last events
    // cannot read the wrong place; failure pauses capture.
    if (area_.window && !RefreshWindowArea()) {
      window_gone_ = true;
      return false;
    }
    const std::optional<Rect> pointer = area_.draw_pointer ? PointerRect() : std::nullopt;
    if (pointer) {
      // Rows under the pointer are read whole, so it is never blended twice.
      const RowBand rows{pointer->y, pointer->y + pointer->height};
      for (const RowBand& band : pending_)
        if (band.top < rows.bottom && rows.top < band.bottom) {
          AddRowBand(pending_, rows);
          break;
        }
    }
    xcb_connection_t* c = x_.get();
    const Rect screen{0, 0, x_.screen()->width_in_pixels, x_.screen()->height_in_pixels};
    std::vector<xcb_shm_get_image_cookie_t> cookies;
    for (const RowBand& band : pending_) {
      const Rect rows{area_root_.x, area_root_.y + band.top, area_root_.width, band.bottom - band.top};
      const Rect visible = Intersect(rows, screen);
      if (visible != rows) ClearRows(band);  // what lies off the screen stays black
      if (visible.empty()) continue;
      // A read into the picture at the first visible pixel keeps the
      // picture's stride only when the whole width is read.
      if (visible.x != rows.x || visible.width != rows.width) {
        ReadPartialRows(visible);
        continue;
      }
      // Full-width rows land directly in the segment at the band's byte offset, e.g. top 50 with
      // stride 2560 starts at byte 128000.
      const uint32_t offset = static_cast<uint32_t>(band.top) * static_cast<uint32_t>(frame_.stride);
      cookies.push_back(xcb_shm_get_image(c, x_.root(), static_cast<int16_t>(visible.x),
                                          static_cast<int16_t>(visible.y), static_cast<uint16_t>(visible.width),
                                          static_cast<uint16_t>(visible.height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                          image_->segment(), offset));
      counters_.grabbed_rows += static_cast<uint64_t>(visible.height);
    }
    bool ok = true;
    // Every reply is awaited and freed even after one failed; the replies were issued together, so
    // all bands cost one round trip.
    for (const auto cookie : cookies) {
      xcb_generic_error_t* raw_error = nullptr;
      const XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, &raw_error));
      const XcbReply<xcb_generic_error_t> failed(raw_error);
      if (!reply) ok = false;
    }
    if (!ok) return false;  // rows stay pending for the next try
    ++counters_.grabs;
    // The pointer is blended only after the pixels under it were read, and its band is remembered
    // so the next change can erase it.
    if (pointer) DrawPointer(*pointer);
    pointer_band_ = pointer ? std::optional<RowBand>(RowBand{pointer->y, pointer->y + pointer->height}) : std::nullopt;
    // pending_ is cleared because a moved-from vector is left valid but unspecified.
    frame_.changed = std::move(pending_);
    pending_.clear();
    return true;
  }

  // Zeros every byte of the band's rows, giving black where the window lies off the screen.
  void ClearRows(const RowBand& band) {
    std::memset(image_->data() + static_cast<size_t>(band.top) * frame_.stride, 0,
                static_cast<size_t>(band.bottom - band.top) * frame_.stride);
  }

  // Rows of a window partly off the screen: read the visible part through a
  // plain GetImage (rare; the window is being dragged over an edge).
  void ReadPartialRows(const Rect& visible) {
    xcb_connection_t* c = x_.get();
    const XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, x_.root(), static_cast<int16_t>(visible.x),
                      static_cast<int16_t>(visible.y), static_cast<uint16_t>(visible.width),
                      static_cast<uint16_t>(visible.height), ~0u),
        nullptr));
    if (!reply) return;
    const uint8_t* data = xcb_get_image_data(reply.get());
    const size_t row_bytes = static_cast<size_t>(visible.width) * 4;
    // A reply shorter than the expected rows is ignored, leaving those pixels as ClearRows left
    // them.
    if (static_cast<size_t>(xcb_get_image_data_length(reply.get())) < row_bytes * visible.height) return;
    // Copies row by row, since the reply is packed at the visible width while the picture uses its
    // full stride, starting `left` pixels in.
    const int left = visible.x - area_root_.x;
    for (int row = 0; row < visible.height; ++row)
      std::memcpy(image_->data() + static_cast<size_t>(visible.y - area_root_.y + row) * frame_.stride +
                      static_cast<size_t>(left) * 4,
                  data + row * row_bytes, row_bytes);
    counters_.grabbed_rows += static_cast<uint64_t>(visible.height);
  }

  // Blends the premultiplied pointer image over the picture.
  void DrawPointer(const Rect& rect) {
    const PointerImage& image = *pointer_image_;
    // Where the clipped rectangle starts inside the pointer image; nonzero when the picture's left
    // or top edge cuts the pointer.
    const int image_left = rect.x - (pointer_at_.first - image.xhot - area_root_.x);
    const int image_top = rect.y - (pointer_at_.second - image.yhot - area_root_.y);
    for (int row = 0; row < rect.height; ++row) {
      uint8_t* out = image_->data() + static_cast<size_t>(rect.y + row) * frame_.stride + static_cast<size_t>(rect.x) * 4;
      const uint32_t* in = &image.pixels[static_cast<size_t>(image_top + row) * image.width + image_left];
      for (int col = 0; col < rect.width; ++col, out += 4) {
        const uint32_t argb = in[col];
        const uint32_t alpha = argb >> 24;
        if (alpha == 0) continue;
        for (int channel = 0; channel < 3; ++channel) {
          const uint32_t source = (argb >> (8 * channel)) & 0xff;
          // Premultiplied over, channel 0 being the low byte (blue) as in the picture. E.g. source
          // 128 at alpha 128 over 200 gives 128 + 200*127/255 = 227.
          out[channel] = static_cast<uint8_t>(source + out[channel] * (255 - alpha) / 255);
        }
      }
    }
  }

  X11CaptureArea area_;
  XConnection x_;
  uint8_t damage_event_ = 0;
  uint8_t cursor_event_ = 0;
  xcb_damage_damage_t damage_ = 0;
  Rect area_root_;    // what is captured, in root coordinates
  Rect window_full_;  // the tracked window's client area
  std::unique_ptr<SharedImage> image_;
  FrameView frame_;
  std::vector<RowBand> pending_;  // rows changed and not read yet
  // While set, Wait only drains events and sleeps until the window is shown again.
  bool window_gone_ = false;
  // Starts at -1,-1 so the first check treats the pointer as moved.
  std::pair<int, int> pointer_at_{-1, -1};
  std::optional<PointerImage> pointer_image_;
  std::optional<RowBand> pointer_band_;  // rows the pointer was last drawn over
  // The zero time point makes the first Wait check the pointer at once.
  Clock::time_point next_pointer_check_{};
  FrameSourceCounters counters_;
  std::string error_;
};

}  // namespace

// Inserts a band, absorbing existing bands it overlaps or comes within merge_gap rows of, then
// sorts by top. E.g. {0,10},{30,40} plus {12,28} with gap 2 merge into {0,40}.
void AddRowBand(std::vector<RowBand>& bands, RowBand band, int merge_gap) {
  // Empty or inverted bands are ignored.
  if (band.bottom <= band.top) return;
  std::vector<RowBand> merged;
  merged.reserve(bands.size() + 1);
  for (const RowBand& existing : bands) {
    if (existing.bottom + merge_gap < band.top || band.bottom + merge_gap < existing.top) {
      merged.push_back(existing);
    } else {
      band.top = std::min(band.top, existing.top);
      band.bottom = std::max(band.bottom, existing.bottom);
    }
  }
  merged.push_back(band);
  std::sort(merged.begin(), merged.end(), [](const RowBand& a, const RowBand& b) { return a.top < b.top; });
  bands = std::move(merged);
}

// Returns null when Open fails, with the reason in `error` when one was given.
std::unique_ptr<FrameSource> OpenX11DamageSource(const X11CaptureArea& area, std::string* error) {
  auto source = std::make_unique<X11DamageSource>(area);
  if (!source->Open(error)) return nullptr;
  return source;
}

}  // namespace platform
