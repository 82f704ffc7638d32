// Everything one mirroring session captures and encodes with, and the work
// done per captured picture. One CaptureResources belongs to one session: set
// up by InitEncoder, then owned by that session's "CaptureScreen" thread.
#pragma once

#include <memory>
#include <optional>

#include "platform/capture_devices.h"
#include "platform/ffmpeg_handles.h"
#include "platform/frame_source.h"
#include "sender/core/session_state.h"
#include "sender/core/start_result.h"
#include "sender/mirror/frame_converter.h"
#include "sender/mirror/packet_frame_source.h"
#include "sender/mirror/video_output.h"
#include "sender/mirror/x264_encoder.h"

namespace tarnels::mirror {

struct CaptureResources {
  // Declared in reverse order of release: the encoder goes first, the inputs last.
  std::shared_ptr<AVFormatContext> audio_input;
  // An FFmpeg video input (the x11grab fallback), until SetUpVideoPath
  // turns it into `source`.
  platform::InputContextPtr video_input;
  std::optional<uint32_t> tracked_window;  // the window video_input grabs, if it follows one
  WindowReopener reopen_tracked_window;    // opens video_input again for that window
  std::unique_ptr<platform::FrameSource> source;
  platform::OutputContextPtr output_description;
  platform::CodecContextPtr output_codec;
  std::unique_ptr<FrameConverter> converter;
  std::unique_ptr<X264Encoder> encoder;
  int frame_rate = platform::kDefaultCaptureFps;  // pictures per second at most

  // Releases in the order of the capture clean-up; each handle once.
  void Release();
};

// x264 for a width x height picture: -1 on failure.
int SetUpEncoder(CaptureResources& resources, int width, int height);

// The steps after the device open: an FFmpeg video_input gets its decoder
// and becomes the frame source; then the output description and the
// conversion to the picture size. Without either, a tracked window that is
// not viewable yet becomes a source that waits for it (black until then).
// 0 or a set-up code.
int SetUpVideoPath(CaptureResources& resources, int width, int height);

// Pictures the conversion keeps: one being encoded, one waiting, one being
// converted.
inline constexpr int kPictureSlots = 3;

// Converts a captured picture into picture slot `slot` (stream size, YUV
// 4:2:0). Clears state.bvideook when it cannot be converted.
bool ConvertFrame(CaptureResources& resources, const platform::FrameView& frame, int slot, SessionState& state);

// Encodes picture slot `slot` and hands the units to output.send_encoded.
// Clears state.bvideook on an encode with no output or an error, or on a
// failed send.
void EncodeSlot(CaptureResources& resources, int slot, const VideoOutput& output, SessionState& state);

// ConvertFrame then EncodeSlot, in slot 0.
void EncodeFrame(CaptureResources& resources, const platform::FrameView& frame, const VideoOutput& output,
                 SessionState& state);

// Text of an FFmpeg error code.
std::string FfmpegErrorText(int error);

}  // namespace tarnels::mirror
