// The H.264 encoder of the mirroring stream, driven through x264's own API.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

// x264.h needs the fixed-width integer types declared before it.
#include <x264.h>

namespace tarnels::mirror {

// x264 defaults, then preset "ultrafast" with tune "zerolatency", then the
// stream's fixed settings for a width x height I420 picture, then profile
// "high422". False when x264 rejects the preset or the profile.
bool FillEncoderParameters(x264_param_t& param, int width, int height);

// Output of one encode call: Annex B units, contiguous in x264's buffer
// (valid until the next call on the same encoder).
struct EncodedOutput {
  int result = 0;  // x264_encoder_encode's value: bytes (>0), 0 none, <0 error
  std::span<const uint8_t> annexb;
};

// Owns the parameter block, the encoder handle and the two picture records.
class X264Encoder {
 public:
  // Fills the parameters, opens the encoder, initialises the output picture
  // and allocates the input picture. Null on any failure.
  static std::unique_ptr<X264Encoder> Open(int width, int height);
  struct OpenToken {
   private:
    friend class X264Encoder;
    OpenToken() = default;
  };
  explicit X264Encoder(OpenToken) {}
  ~X264Encoder();
  X264Encoder(const X264Encoder&) = delete;
  X264Encoder& operator=(const X264Encoder&) = delete;

  // Encodes one I420 picture given by its three planes and strides. The
  // time stamp stays 0: x264 numbers the frames itself.
  EncodedOutput Encode(uint8_t* const planes[3], const int strides[3]);
  // Encode without a picture, for delayed frames.
  EncodedOutput Flush();
  int DelayedFrames() const;

  const x264_param_t& param() const { return param_; }
  int width() const { return param_.i_width; }
  int height() const { return param_.i_height; }

 private:
  EncodedOutput Run(x264_picture_t* input);

  x264_param_t param_{};
  x264_t* handle_ = nullptr;
  x264_picture_t input_picture_{};  // allocated I420 picture; its planes stay x264's own
  bool input_allocated_ = false;
  x264_picture_t output_picture_{};
};

}  // namespace tarnels::mirror
