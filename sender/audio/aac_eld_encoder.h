// AAC-ELD encoder over FDK AAC: 44100 Hz stereo, 128 kbit/s CBR, granule 480,
// raw access units (no ADTS/LATM), afterburner on.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tarnels::audio {

// One encoded frame: ok with size bytes (size may be 0 while the encoder
// fills its delay line), end_of_stream, or error.
struct EncodeResult {
  enum class Status { kOk, kEndOfStream, kError } status = Status::kError;
  size_t size = 0;
};

// What the packetizer needs from an encoder; tests use a fake.
class FrameEncoder {
 public:
  virtual ~FrameEncoder() = default;
  // Bytes of one input frame of interleaved s16 stereo.
  virtual size_t FrameBytes() const = 0;
  // Encodes exactly one frame (FrameBytes() bytes) into out.
  virtual EncodeResult Encode(std::span<const uint8_t> frame, std::span<uint8_t> out) = 0;
};

class AacEldEncoder final : public FrameEncoder {
 public:
  // Opens and configures the encoder. On failure returns null and sets error
  // to the encoder library's nonzero code.
  static std::unique_ptr<AacEldEncoder> Open(int& error);
  ~AacEldEncoder() override;
  AacEldEncoder(const AacEldEncoder&) = delete;
  AacEldEncoder& operator=(const AacEldEncoder&) = delete;

  size_t FrameBytes() const override { return frame_bytes_; }
  EncodeResult Encode(std::span<const uint8_t> frame, std::span<uint8_t> out) override;
  // AudioSpecificConfig the encoder reports (f8 e8 50 00 for these settings).
  const std::vector<uint8_t>& AudioSpecificConfig() const { return asc_; }
  unsigned FrameLength() const { return frame_length_; }

 private:
  struct Handle;
  explicit AacEldEncoder(std::unique_ptr<Handle> handle);

  std::unique_ptr<Handle> handle_;
  unsigned frame_length_ = 0;
  size_t frame_bytes_ = 0;
  std::vector<int16_t> input_;  // the frame as 16-bit samples for the encoder
  std::vector<uint8_t> asc_;
};

}  // namespace tarnels::audio
