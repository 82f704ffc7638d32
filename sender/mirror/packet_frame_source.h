// An FFmpeg video input (the x11grab fallback for X servers without DAMAGE
// or MIT-SHM, or any input a test opens) as a frame source: each packet read
// is decoded, and every decoded frame counts as changed throughout.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/capture_devices.h"

#include "platform/ffmpeg_handles.h"
#include "platform/frame_source.h"

namespace tarnels::mirror {

// The decoder of an opened input's last video stream: stream information,
// stream choice, decoder. Returns 0 or a start error code (105 stream info,
// 109 no video stream, 111 no decoder context, 106 decoder), logging why.
struct DecodedInput {
  platform::InputContextPtr input;
  int stream_index = -1;
  platform::CodecContextPtr decoder;
};
int OpenInputDecoder(DecodedInput& input);

// Opens the screen device again, for a tracked window.
using WindowReopener = std::function<platform::OpenedCaptureDevice()>;

// Wraps an input whose decoder is open. `tracked_window`: the window an
// x11grab input follows; its grab is opened again with `reopen` when the
// window's size changes (x11grab fixes the size when it opens). While that
// window is not viewable the source has no input and reports kPaused; it is
// grabbed again once it is viewable, and only when the device still grabs
// that very window. `input` may be empty for a window that is not viewable yet.
std::unique_ptr<platform::FrameSource> MakePacketFrameSource(DecodedInput input,
                                                             std::optional<uint32_t> tracked_window,
                                                             WindowReopener reopen = {});

}  // namespace tarnels::mirror
