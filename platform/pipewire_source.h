// Screen pictures from a PipeWire video stream (what the ScreenCast portal
// shares). The compositor sends a buffer only when the picture changed; each
// one is copied out on PipeWire's own thread, and the capture thread takes
// the newest (older ones are dropped, never queued).
#pragma once

#include <memory>
#include <string>

#include "platform/frame_source.h"
#include "platform/screencast_portal.h"

namespace platform {

// Connects to the stream's node over the portal's PipeWire descriptor. The
// source keeps the portal session alive and fails once the desktop ends it.
// Null, with the reason in *error, when the stream cannot be connected.
std::unique_ptr<FrameSource> OpenPipeWireSource(PortalStream stream, int max_fps, std::string* error);

}  // namespace platform
