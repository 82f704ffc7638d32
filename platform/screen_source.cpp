/*
 * Turns the capture settings and the session's environment into an opened screen source, and
 * reports failures in the returned OpenedScreenSource instead of throwing. OpenScreenSource reads
 * the settings, fixes the frame rate, asks ChooseScreenBackend for a backend from the environment
 * variables, then hands the half-filled result to OpenX11 or OpenPortal. OpenPortal reads the
 * portal restore token for the requested kind of source from the capture registry key before
 * starting, and writes back the token the portal returns.
 */
#include "platform/screen_source.h"

#include <cstdlib>

#include "platform/pipewire_source.h"
#include "platform/registry.h"
#include "platform/x11_damage_source.h"

namespace platform {
namespace {

// An unset variable and an empty one both give "", so callers cannot tell them apart.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// `opened` arrives with backend and frame_rate already set. With damage false only the description
// and tracked window are filled, and no source is opened.
OpenedScreenSource OpenX11(const ScreenCaptureSettings& settings, OpenedScreenSource opened, bool damage) {
  const ScreenLayout layout = ReadScreenLayout(settings.hwnd_to_track);
  const ScreenTarget target = ResolveScreenTarget(settings, layout);
  opened.description = target.description;
  opened.tracked_window = target.window;
  if (!damage) {
    opened.use_x11grab = true;
    return opened;
  }
  X11CaptureArea area;
  area.window = target.window;
  area.x = target.x;
  area.y = target.y;
  area.width = target.width;
  area.height = target.height;
  // One frame period in whole milliseconds: 30 fps gives 1000 / 30 = 33 ms.
  area.pointer_interval = std::chrono::milliseconds(1000 / opened.frame_rate);
  std::string error;
  opened.source = OpenX11DamageSource(area, &error);
  if (!opened.source) {
    // A server without DAMAGE or shared memory (a remote display): x11grab
    // still reads it, a whole picture per frame.
    opened.use_x11grab = true;
    // The backend is switched as well, so callers that read it see x11grab rather than x11.
    opened.backend = ScreenBackend::kX11Grab;
    opened.description += " (x11grab: " + error + ")";
    return opened;
  }
  // The source's own description replaces the target's, which is kept in parentheses.
  opened.description = opened.source->Describe() + " (" + target.description + ")";
  return opened;
}

OpenedScreenSource OpenPortal(const ScreenCaptureSettings& settings, OpenedScreenSource opened) {
  const uint32_t available = PortalAvailableSources();
  PortalRequest request;
  request.source = PortalSourceFor(settings, available);
  const std::string token_name = RestoreTokenValueName(request.source);
  // Open, not Create: a missing key only means there is no token yet. The key is created further
  // down, and only when there is a token to keep.
  std::optional<RegistryKey> key = RegistryKey::Open(kScreenCaptureKey);
  // A missing value, or one that is not SZ, leaves the token empty, which makes the portal ask the
  // user.
  if (key) request.restore_token = key->ReadString(token_name).value_or("");

  PortalResult started = StartPortalScreenCast(request);
  if (!started.stream) {
    opened.error = "ScreenCast portal: " + started.error;
    return opened;
  }
  PortalStream& stream = *started.stream;
  // An empty returned token stores nothing, so any earlier token stays. A failed Create or Write
  // is ignored and capture goes on.
  if (!stream.restore_token.empty()) {
    if (!key) key = RegistryKey::Create(kScreenCaptureKey);
    if (key) key->Write(token_name, RegistryValue(stream.restore_token));
  }
  opened.description = std::string("ScreenCast portal ") + PortalSourceName(request.source) + ", PipeWire node " +
                       std::to_string(stream.node) +
                       (stream.width > 0 ? " " + std::to_string(stream.width) + "x" + std::to_string(stream.height)
                                         : std::string()) +
                       (request.restore_token.empty() ? "" : " (restored)");
  std::string error;
  // The stream, with its portal session and PipeWire descriptor, is moved into the call.
  opened.source = OpenPipeWireSource(std::move(stream), opened.frame_rate, &error);
  if (!opened.source) opened.error = "PipeWire: " + error;
  return opened;
}

}  // namespace

const char* ScreenBackendName(ScreenBackend backend) {
  switch (backend) {
    case ScreenBackend::kX11:
      return "x11";
    case ScreenBackend::kX11Grab:
      return "x11grab";
    case ScreenBackend::kPortal:
      return "portal";
    case ScreenBackend::kNone:
      return "none";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

SessionEnvironment ReadSessionEnvironment() {
  return SessionEnvironment{Env("DISPLAY"), Env("WAYLAND_DISPLAY"), Env("XDG_SESSION_TYPE"),
                            Env("VANTREL_SCREEN_CAPTURE")};
}

// A forced value wins over detection and must match exactly. Wayland is tested before DISPLAY
// because a Wayland session can also set DISPLAY.
ScreenBackend ChooseScreenBackend(const SessionEnvironment& environment, std::string* why) {
  if (!environment.forced.empty()) {
    if (environment.forced == "x11") return ScreenBackend::kX11;
    if (environment.forced == "x11grab") return ScreenBackend::kX11Grab;
    if (environment.forced == "portal") return ScreenBackend::kPortal;
    if (why != nullptr)
      *why = "VANTREL_SCREEN_CAPTURE=" + environment.forced + " is not one of x11, x11grab, portal";
    return ScreenBackend::kNone;
  }
  if (environment.session_type == "wayland" || !environment.wayland_display.empty()) return ScreenBackend::kPortal;
  if (!environment.display.empty()) return ScreenBackend::kX11;
  if (why != nullptr)
    *why = "no desktop session to capture: neither an X display ($DISPLAY) nor a Wayland session "
           "($WAYLAND_DISPLAY) is set";
  return ScreenBackend::kNone;
}

PortalSource PortalSourceFor(const ScreenCaptureSettings& settings, uint32_t available_sources) {
  // Any nonzero window handle asks for a window, whatever the region settings or the portal
  // offers.
  if (settings.hwnd_to_track && *settings.hwnd_to_track != 0) return PortalSource::kWindow;
  // Any one of the four region settings being set counts as a region. If the portal lacks the
  // virtual bit (4), for example available = 3, the request falls back to kMonitor.
  const bool region = settings.start_x || settings.start_y || settings.capture_width || settings.capture_height;
  if (region && (available_sources & static_cast<uint32_t>(PortalSource::kVirtual)) != 0)
    return PortalSource::kVirtual;
  return PortalSource::kMonitor;
}

// One value name per kind of source, so tokens for a window and for a screen do not overwrite each
// other.
std::string RestoreTokenValueName(PortalSource source) {
  switch (source) {
    case PortalSource::kWindow:
      return "portal_restore_token_window";
    case PortalSource::kVirtual:
      return "portal_restore_token_virtual";
    case PortalSource::kMonitor:
      break;
  }
  return "portal_restore_token_screen";
}

OpenedScreenSource OpenScreenSource() {
  const ScreenCaptureSettings settings = ReadScreenCaptureSettings();
  OpenedScreenSource opened;
  // Set before dispatch because OpenX11 and OpenPipeWireSource both use it.
  opened.frame_rate = CaptureFrameRate(settings);
  std::string why;
  opened.backend = ChooseScreenBackend(ReadSessionEnvironment(), &why);
  switch (opened.backend) {
    case ScreenBackend::kX11:
      return OpenX11(settings, std::move(opened), true);
    case ScreenBackend::kX11Grab:
      return OpenX11(settings, std::move(opened), false);
    case ScreenBackend::kPortal:
      return OpenPortal(settings, std::move(opened));
    case ScreenBackend::kNone:
      break;
  }
  // Only kNone reaches here, and ChooseScreenBackend filled `why` for it.
  opened.error = why;
  return opened;
}

}  // namespace platform
