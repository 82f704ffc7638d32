// Everything one mirroring session captures and encodes with, and the work
// done per captured packet. One CaptureResources belongs to one session: set
// up by InitEncoder, then owned by that session's "CaptureScreen" thread.
#pragma once

#include <memory>
#include <optional>

#include "platform/capture_devices.h"
#include "platform/ffmpeg_handles.h"
#include "sender/core/session_state.h"
#include "sender/core/start_result.h"
#include "sender/mirror/video_output.h"
#include "sender/mirror/x264_encoder.h"

namespace tarnels::mirror {

struct CaptureResources {
  // Declared in reverse order of release: the encoder goes first, the inputs last.
  std::shared_ptr<AVFormatContext> audio_input;
  platform::InputContextPtr video_input;
  int video_stream_index = -1;
  std::optional<uint32_t> tracked_window;  // the window video_input grabs, if it follows one
  platform::OutputContextPtr output_description;
  platform::CodecContextPtr output_codec;
  platform::CodecContextPtr decoder;
  platform::AvBufferPtr scaled_buffer;
  platform::FramePtr scaled_frame;
  platform::FramePtr decoded_frame;
  platform::ScalerPtr scaler;
  std::unique_ptr<X264Encoder> encoder;

  // Releases in the order of the capture clean-up; each handle once.
  void Release();
};

// x264 for a width x height picture: -1 on failure.
int SetUpEncoder(CaptureResources& resources, int width, int height);

// The video input's decoder, output description and frames, for an already
// opened video_input (steps after the device open); without a video input
// (a tracked window that is not viewable yet) the output description and the
// frames alone. The scaled frame starts black. 0 or a set-up code.
int SetUpVideoPath(CaptureResources& resources, int width, int height);

// Lets go of the video input and its decoder; the scaled frame keeps the
// last picture.
void ReleaseVideoInput(CaptureResources& resources);

// Encodes the scaled frame as it stands (the last picture, or black) and hands
// it to output.send_encoded, as for a captured frame.
void EncodeHeldPicture(CaptureResources& resources, const VideoOutput& output, SessionState& state);

// Size of the picture the video input grabs; nullopt without an input.
std::optional<platform::WindowSize> GrabbedSize(const CaptureResources& resources);

// Swaps in a newly opened video input (and a decoder for it), keeping the
// encoder and the picture size; the old input stays when the new one cannot
// be used. For a tracked window whose size has changed.
bool ReplaceVideoInput(CaptureResources& resources, platform::OpenedCaptureDevice video);

// Decodes one captured packet, scales each decoded frame to the picture size
// in YUV 4:2:0 (the scaler follows each frame's own size and format), encodes
// it and hands the units to output.send_encoded. Clears state.bvideook on a
// decoding error, an encode with no output or an error, or a failed send.
void ProcessVideoPacket(CaptureResources& resources, const AVPacket& packet, const VideoOutput& output,
                        SessionState& state);

// Text of an FFmpeg error code.
std::string FfmpegErrorText(int error);

}  // namespace tarnels::mirror
