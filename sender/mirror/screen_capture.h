// Screen capture and H.264 encoding of a mirroring session.
//
// The handshake calls InitEncoder() once its requests are done; on 0 it clears
// bexitsession, starts the audio session when there is sound, and then calls
// StartThread() with the stream session's output. The "CaptureScreen" thread
// then owns everything InitEncoder opened (the screen's frame source, the
// conversion, the x264 encoder, the capture side of the sound input) and
// releases it, together with the session's connections, when it ends.
//
// Thread: one "CaptureScreen" std::jthread at a time, owned by this object
// (which the engine owns). Started by StartThread (which first ends and joins
// any earlier one); it ends by itself when bexitsession is set or a packet
// fails; the destructor joins it. It runs the capture loop (capture_loop.h),
// which starts and joins its own "EncodeScreen" thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/audio_endpoints.h"
#include "platform/capture_devices.h"
#include "platform/screen_source.h"
#include "sender/core/session_state.h"
#include "sender/core/sound_format.h"
#include "sender/mirror/video_output.h"

struct AVFormatContext;

namespace tarnels::mirror {

// Opens a capture device by name (platform::OpenCaptureDevice; tests give
// other sources).
using CaptureDeviceOpener =
    std::function<platform::OpenedCaptureDevice(std::string_view device_name, platform::AudioEndpoints* sound)>;

// Opens the screen's frame source for the desktop session
// (platform::OpenScreenSource: X11 damage, the Wayland portal, or the
// FFmpeg device through the CaptureDeviceOpener). Empty: always the FFmpeg
// device (tests that give their own pictures).
using ScreenSourceOpener = std::function<platform::OpenedScreenSource()>;

// What the current (or last) "CaptureScreen" thread did.
struct CaptureActivity {
  int pictures = 0;         // new pictures encoded
  int repeats = 0;          // unchanged (or held) pictures sent again
  uint64_t grabs = 0;       // reads from the display server or stream
  uint64_t grabbed_rows = 0;
};

class ScreenCapture {
 public:
  // sound: where the sound input is captured from (the cast sink's monitor);
  // null for the default sink's monitor.
  ScreenCapture(SessionState& state, PictureSettings& picture, platform::AudioEndpoints* sound,
                CaptureDeviceOpener open_device = platform::OpenCaptureDevice,
                ScreenSourceOpener open_screen = platform::OpenScreenSource);
  ~ScreenCapture();
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // Set-up of a session's capture inputs and video encoder: x264, the screen
  // device, the sound input (when audioEndPoint is above 0), the conversion
  // to the picture size. A tracked window that is not viewable is no failure:
  // black goes out until it is. 0 on success, otherwise the start's error code: -1 x264, 102
  // video device, 105 stream info, 106 decoder, 107/108/112 output
  // description, 109 no video stream, 110 frames, 111 no decoder context.
  int InitEncoder();

  // Starts the "CaptureScreen" thread on what the last successful InitEncoder
  // set up. Does nothing (but closes output's connections) when nothing is set up.
  void StartThread(VideoOutput output);

  // Blocks until the current "CaptureScreen" thread (if any) has ended.
  void Join();
  // Asks the current "CaptureScreen" thread (if any) to end at once and waits
  // for it and its clean-up.
  void Stop();

  // The sound input opened by the last InitEncoder ("audio=virtual-audio-capturer"):
  // 16-bit interleaved stereo PCM at 44100 Hz, read with av_read_frame.
  // Null when no sound input is open (no audio output, or the open failed:
  // audioEndPoint is then -1). The capture clean-up drops its own reference;
  // the input is closed when the last holder lets go, so the audio thread may
  // keep reading safely until it ends, and then the sound server's routing
  // for the capture is undone (AudioEndpoints::EndCapture).
  std::shared_ptr<AVFormatContext> AudioInput();

  // The capture format recorded while describing the sound input; 44100, 2
  // and 1 (AV_SAMPLE_FMT_S16) until a sound input has been described.
  SoundFormat CapturedFormat();

  // Pictures encoded by the current (or last) "CaptureScreen" thread, new and repeated.
  int CapturedVideoPackets() const;
  CaptureActivity Activity() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnels::mirror
