/*
 * Wraps x264 for the mirroring stream. FillEncoderParameters builds the fixed settings, and Open
 * creates the encoder and its input and output picture records. Encode and Flush both go through
 * Run, and the destructor releases the handle and the allocated picture. Output spans point into
 * x264's own buffer and last until the next encode call.
 */
#include "sender/mirror/x264_encoder.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "sender/core/log.h"

namespace tarnels::mirror {
namespace {

// x264's own messages go to the library log instead of stderr.
void LogFromX264(void* /*private*/, int level, const char* format, va_list args) {
  // Messages longer than 511 characters are cut, and trailing newlines are removed before logging.
  char message[512];
  std::vsnprintf(message, sizeof message, format, args);
  size_t length = std::strlen(message);
  while (length > 0 && message[length - 1] == '\n') message[--length] = '\0';
  // x264's message level goes where other LogAt calls give a line number.
  LogAt("x264", level, "---x264 %s", message);
}

}  // namespace

bool FillEncoderParameters(x264_param_t& param, int width, int height) {
  x264_param_default(&param);
  if (x264_param_default_preset(&param, "ultrafast", "zerolatency") < 0) return false;
  param.i_width = width;
  param.i_height = height;
  param.i_csp = X264_CSP_I420;
  param.b_repeat_headers = 1;  // SPS and PPS before every keyframe
  param.b_cabac = 1;
  param.i_cabac_init_idc = 0;
  param.i_fps_num = 60;
  param.i_fps_den = 1;
  // With a keyframe interval this close to INT_MAX, no periodic keyframes occur in practice.
  param.i_keyint_max = INT_MAX - 1;
  param.i_timebase_num = 60;
  param.i_timebase_den = 1;
  // Uses average-bitrate control at 8388 kbit/s with a VBV peak of 10066 kbit/s; the rate-factor
  // fields are set as well.
  param.rc.i_rc_method = X264_RC_ABR;
  param.rc.i_bitrate = 8388;
  param.rc.i_qp_constant = 0;
  param.rc.i_vbv_max_bitrate = 10066;
  param.rc.f_rf_constant = 25.0f;
  param.rc.f_rf_constant_max = 45.0f;
  param.rc.f_rate_tolerance = 1.0f;
  param.b_deblocking_filter = 1;
  param.i_deblocking_filter_alphac0 = 0;
  param.i_deblocking_filter_beta = 0;
  // The profile is applied last, so it checks the final settings; a failure here makes Open return
  // null.
  return x264_param_apply_profile(&param, "high422") == 0;
}

std::unique_ptr<X264Encoder> X264Encoder::Open(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // Each early return below destroys the half-built encoder, and the destructor closes only what
  // handle_ and input_allocated_ show as opened.
  auto encoder = std::make_unique<X264Encoder>(OpenToken{});
  if (!FillEncoderParameters(encoder->param_, width, height)) return nullptr;
  encoder->param_.pf_log = LogFromX264;
  encoder->param_.i_log_level = X264_LOG_WARNING;
  encoder->handle_ = x264_encoder_open(&encoder->param_);
  if (encoder->handle_ == nullptr) return nullptr;
  x264_picture_init(&encoder->output_picture_);
  if (x264_picture_alloc(&encoder->input_picture_, X264_CSP_I420, width, height) < 0) return nullptr;
  encoder->input_allocated_ = true;
  return encoder;
}

X264Encoder::~X264Encoder() {
  if (handle_ != nullptr) x264_encoder_close(handle_);
  if (input_allocated_) x264_picture_clean(&input_picture_);
}

EncodedOutput X264Encoder::Run(x264_picture_t* input) {
  x264_nal_t* nals = nullptr;
  int nal_count = 0;
  EncodedOutput output;
  // The same output picture record is reused by every call.
  output.result = x264_encoder_encode(handle_, &nals, &nal_count, input, &output_picture_);
  // x264 lays the payloads of one call out back to back; the result is their total size.
  if (output.result > 0 && nals != nullptr && nal_count > 0)
    output.annexb = std::span<const uint8_t>(nals[0].p_payload, static_cast<size_t>(output.result));
  return output;
}

EncodedOutput X264Encoder::Encode(uint8_t* const planes[3], const int strides[3]) {
  // The caller's planes go into a copy of the input record, so the allocated
  // planes stay attached to it and are released by x264_picture_clean.
  x264_picture_t picture = input_picture_;
  picture.img.i_csp = X264_CSP_I420;
  picture.img.i_plane = 3;
  for (int i = 0; i < 3; ++i) {
    picture.img.plane[i] = planes[i];
    picture.img.i_stride[i] = strides[i];
  }
  picture.i_pts = 0;
  return Run(&picture);
}

// A null picture asks x264 for the frames it still holds; DelayedFrames reports how many remain.
EncodedOutput X264Encoder::Flush() { return Run(nullptr); }

int X264Encoder::DelayedFrames() const { return x264_encoder_delayed_frames(handle_); }

}  // namespace tarnels::mirror
