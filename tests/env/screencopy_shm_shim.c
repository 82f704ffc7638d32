// Preloaded into xdg-desktop-portal-wlr by scripts/with-wayland-env.
//
// The test desktop has no GPU: its compositor renders with pixman and offers
// screen copies into shared memory only. xdg-desktop-portal-wlr 0.7 refuses
// to start a cast unless the compositor also names a DMA-BUF format, even
// though it then negotiates shared memory with a client that asks only for
// that (as our capture does). This shim repeats each shared-memory format
// the compositor offers as a DMA-BUF format, so the portal goes on to the
// shared-memory path that does exist. A desktop with a GPU needs none of it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

// From libwayland-client (stable ABI); its headers are not needed for this.
struct wl_proxy;
const char* wl_proxy_get_class(struct wl_proxy* proxy);

// zwlr_screencopy_frame_v1's events, in protocol order (version 3).
struct frame_listener {
  void (*buffer)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride);
  void (*flags)(void* data, struct wl_proxy* frame, uint32_t flags);
  void (*ready)(void* data, struct wl_proxy* frame, uint32_t sec_hi, uint32_t sec_lo, uint32_t nsec);
  void (*failed)(void* data, struct wl_proxy* frame);
  void (*damage)(void* data, struct wl_proxy* frame, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void (*linux_dmabuf)(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height);
  void (*buffer_done)(void* data, struct wl_proxy* frame);
};

// The portal uses one listener for every frame.
static const struct frame_listener* original;
static struct frame_listener wrapped;

// wl_shm names two formats by small numbers; every other one is its DRM fourcc.
static uint32_t drm_format(uint32_t shm_format) {
  if (shm_format == 0) return 0x34325241;  // ARGB8888 'AR24'
  if (shm_format == 1) return 0x34325258;  // XRGB8888 'XR24'
  return shm_format;
}

static void on_buffer(void* data, struct wl_proxy* frame, uint32_t format, uint32_t width, uint32_t height,
                      uint32_t stride) {
  original->buffer(data, frame, format, width, height, stride);
  if (original->linux_dmabuf != NULL) original->linux_dmabuf(data, frame, drm_format(format), width, height);
}

int wl_proxy_add_listener(struct wl_proxy* proxy, void (**implementation)(void), void* data) {
  static int (*real)(struct wl_proxy*, void (**)(void), void*);
  if (real == NULL) real = (int (*)(struct wl_proxy*, void (**)(void), void*))dlsym(RTLD_NEXT, "wl_proxy_add_listener");
  if (strcmp(wl_proxy_get_class(proxy), "zwlr_screencopy_frame_v1") != 0) return real(proxy, implementation, data);
  const struct frame_listener* listener = (const struct frame_listener*)implementation;
  if (original != listener) {
    original = listener;
    wrapped = *listener;
    wrapped.buffer = on_buffer;
  }
  return real(proxy, (void (**)(void))&wrapped, data);
}
