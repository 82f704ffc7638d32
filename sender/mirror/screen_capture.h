// Screen capture and H.264 encoding of a mirroring session.
//
// The handshake calls InitEncoder() once its requests are done; on 0 it clears
// bexitsession, starts the audio session when there is sound, and then calls
// StartScreenCaptureThread() with the stream session's output. The
// "CaptureScreen" thread then owns everything InitEncoder opened (the screen's
// frame source, the conversion, the x264 encoder, the audio input's capture
// side) and releases it, together with the session's connections, when it ends.
//
// Thread: one "CaptureScreen" std::jthread at a time, owned by the process-wide
// capture object. Started by StartScreenCaptureThread (which first ends and
// joins any earlier one); it ends by itself when bexitsession is set or a
// packet fails.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sender/mirror/video_output.h"

struct AVFormatContext;

namespace tarnels::mirror {

// Set-up of a session's encoders and capture inputs: the audio encoder
// set-up (see SetAudioEncoderSetup), then the capture devices, decoder and
// x264 encoder. 0 on success, otherwise the start's error code:
// -1 x264, 102 video device, 105 stream info, 106 decoder, 107/108/112 output
// description, 109 no video stream, 110 frames, 111 no decoder context, or the
// audio encoder set-up's own code.
int InitEncoder();

// Starts the "CaptureScreen" thread on what the last successful InitEncoder
// set up. Does nothing (but closes output's connections) when nothing is set up.
void StartScreenCaptureThread(VideoOutput output);

// Blocks until the current "CaptureScreen" thread (if any) has ended.
void JoinScreenCaptureThread();

// Step 1 of InitEncoder: the audio encoder's set-up, run under the audio
// module's own lock. Returns 0 or a nonzero error code that ends the start.
// Unset (or empty) means no audio encoder set-up and counts as success.
void SetAudioEncoderSetup(std::function<int()> setup);

// The sound input opened by the last InitEncoder ("audio=virtual-audio-capturer"):
// 16-bit interleaved stereo PCM at 44100 Hz, read with av_read_frame.
// Null when no sound input is open (no audio output, or the open failed:
// audioEndPoint is then -1). The capture clean-up drops its own reference;
// the input is closed when the last holder lets go, so the audio thread may
// keep reading safely until it ends.
std::shared_ptr<AVFormatContext> AudioInput();

// The capture format recorded while describing the sound input; 44100, 2 and
// 1 (AV_SAMPLE_FMT_S16) until a sound input has been described.
struct AudioCaptureFormat {
  int sample_rate = 44100;
  int channels = 2;
  int sample_fmt = 1;
};
AudioCaptureFormat CapturedAudioFormat();

// Pictures encoded by the current (or last) "CaptureScreen" thread, new and repeated.
int CapturedVideoPackets();

// What the current (or last) "CaptureScreen" thread did.
struct CaptureActivity {
  int pictures = 0;         // new pictures encoded
  int repeats = 0;          // unchanged pictures sent again
  uint64_t grabs = 0;       // reads from the display server or stream
  uint64_t grabbed_rows = 0;
};
CaptureActivity CurrentCaptureActivity();

}  // namespace tarnels::mirror
