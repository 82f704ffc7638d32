// The ScreenCast portal (org.freedesktop.portal.ScreenCast) of a Wayland
// desktop, over the user's D-Bus session bus (sd-bus): asks the desktop for
// a screen, window or virtual screen to share, and hands back the PipeWire
// connection and node that carry its pictures.
//
// The desktop asks the user with its own picker, unless a restore token of
// an earlier session is given and still valid: the portal then shares the
// same thing again without asking. Each start returns a new token.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/unique_fd.h"

namespace platform {

// The portal's source types (a bit mask on the bus).
enum class PortalSource : uint32_t { kMonitor = 1, kWindow = 2, kVirtual = 4 };

const char* PortalSourceName(PortalSource source);

struct PortalRequest {
  PortalSource source = PortalSource::kMonitor;
  bool embed_pointer = true;  // the pointer drawn into the pictures, when the portal can
  std::string restore_token;  // from an earlier start; empty asks the user
  // How long the user may take in the desktop's picker.
  std::chrono::milliseconds answer_timeout{std::chrono::minutes(2)};
};

// One shared stream. The portal session lives as long as this object (and
// its bus connection); the desktop stops sharing when it goes.
class PortalSession {
 public:
  virtual ~PortalSession() = default;
  // Whether the desktop or the user has ended the session (it is then of no
  // further use). Checks the bus without blocking; from one thread only.
  virtual bool Closed() = 0;
};

struct PortalStream {
  std::unique_ptr<PortalSession> session;
  UniqueFd pipewire_fd;  // a connection to the PipeWire daemon that sees only this stream
  uint32_t node = 0;     // the stream's PipeWire node
  int width = 0;         // the source's size, when the portal said it
  int height = 0;
  std::string restore_token;  // give this to the next start to skip the picker
};

struct PortalResult {
  std::optional<PortalStream> stream;
  std::string error;  // why there is no stream: no portal, refused, cancelled, ...
};

// Source types the portal offers (bit mask of PortalSource), 0 when there is
// no portal on the session bus.
uint32_t PortalAvailableSources();

// CreateSession, SelectSources, Start, OpenPipeWireRemote. Blocks until the
// user has answered the picker (or answer_timeout).
PortalResult StartPortalScreenCast(const PortalRequest& request);

}  // namespace platform
