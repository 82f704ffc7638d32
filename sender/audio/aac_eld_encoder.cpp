/*
 * Wraps the FDK AAC encoder. Open creates a handle, applies a fixed list of parameters and checks
 * frame length and AudioSpecificConfig. Any failing step logs, stores the library's error code and
 * returns null. Encode copies one interleaved 16-bit stereo frame into the encoder's own buffer,
 * describes input and output buffers to aacEncEncode, and maps its result onto EncodeResult.
 */
#include "sender/audio/aac_eld_encoder.h"

#include <fdk-aac/aacenc_lib.h>

#include <cstring>

#include "sender/core/log.h"

namespace tarnels::audio {

struct AacEldEncoder::Handle {
  HANDLE_AACENCODER encoder = nullptr;
  // Runs on every early return from Open, so a failed configuration step does not leave the opened
  // encoder behind.
  ~Handle() {
    if (encoder != nullptr) aacEncClose(&encoder);
  }
};

AacEldEncoder::AacEldEncoder(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
AacEldEncoder::~AacEldEncoder() = default;

std::unique_ptr<AacEldEncoder> AacEldEncoder::Open(int& error) {
  auto handle = std::make_unique<Handle>();
  if (const AACENC_ERROR opened = aacEncOpen(&handle->encoder, 0, 0); opened != AACENC_OK) {
    LogAt("initEncoder", __LINE__, "---error---aacEncOpen=0x%x.", static_cast<unsigned>(opened));
    error = static_cast<int>(opened);
    return nullptr;
  }
  struct Setting {
    AACENC_PARAM param;
    UINT value;
  };
  constexpr Setting kSettings[] = {
      {AACENC_AOT, AOT_ER_AAC_ELD},  {AACENC_BITRATE, 128000},      {AACENC_SAMPLERATE, 44100},
      {AACENC_CHANNELMODE, MODE_2},  {AACENC_AFTERBURNER, 1},       {AACENC_BITRATEMODE, 0},
      {AACENC_CHANNELORDER, 0},      {AACENC_TRANSMUX, TT_MP4_RAW}, {AACENC_SBR_MODE, 0},
      {AACENC_GRANULE_LENGTH, 480},
  };
  for (const Setting& setting : kSettings) {
    if (const AACENC_ERROR set = aacEncoder_SetParam(handle->encoder, setting.param, setting.value);
        set != AACENC_OK) {
      LogAt("initEncoder", __LINE__, "---error---aacEncoder_SetParam(0x%x)=0x%x.", static_cast<unsigned>(setting.param),
            static_cast<unsigned>(set));
      error = static_cast<int>(set);
      return nullptr;
    }
  }
  // Calling aacEncEncode with all null arguments makes FDK apply the parameters set above, so
  // setting errors that surface only here are still caught.
  if (const AACENC_ERROR applied = aacEncEncode(handle->encoder, nullptr, nullptr, nullptr, nullptr);
      applied != AACENC_OK) {
    LogAt("initEncoder", __LINE__, "---error---aacEncEncode=0x%x.", static_cast<unsigned>(applied));
    error = static_cast<int>(applied);
    return nullptr;
  }
  AACENC_InfoStruct info{};
  // A zero frame length would make every frame size zero, so it counts as failure, reported as -1
  // when the library itself returned OK.
  if (const AACENC_ERROR got = aacEncInfo(handle->encoder, &info); got != AACENC_OK || info.frameLength == 0) {
    LogAt("initEncoder", __LINE__, "---error---aacEncInfo=0x%x.", static_cast<unsigned>(got));
    error = got != AACENC_OK ? static_cast<int>(got) : -1;
    return nullptr;
  }
  std::unique_ptr<AacEldEncoder> encoder(new AacEldEncoder(std::move(handle)));
  encoder->frame_length_ = info.frameLength;
  // Two channels of two bytes each, e.g. frameLength 480 gives 1920 bytes per frame and 960 int16
  // samples in input_.
  encoder->frame_bytes_ = static_cast<size_t>(info.frameLength) * 4;
  encoder->input_.resize(static_cast<size_t>(info.frameLength) * 2);
  // Copies at most the size of confBuf, even if confSize reports more.
  encoder->asc_.assign(info.confBuf, info.confBuf + std::min<UINT>(info.confSize, sizeof info.confBuf));
  error = 0;
  return encoder;
}

EncodeResult AacEldEncoder::Encode(std::span<const uint8_t> frame, std::span<uint8_t> out) {
  // A frame of any other size gets the default result, kError with size 0, and the encoder is not
  // called.
  if (frame.size() != frame_bytes_) return {};
  std::memcpy(input_.data(), frame.data(), frame_bytes_);

  void* in_pointer = input_.data();
  INT in_identifier = IN_AUDIO_DATA;
  INT in_size = static_cast<INT>(frame_bytes_);
  INT in_element_size = 2;
  AACENC_BufDesc in_desc{};
  in_desc.numBufs = 1;
  in_desc.bufs = &in_pointer;
  in_desc.bufferIdentifiers = &in_identifier;
  in_desc.bufSizes = &in_size;
  in_desc.bufElSizes = &in_element_size;

  void* out_pointer = out.data();
  INT out_identifier = OUT_BITSTREAM_DATA;
  INT out_size = static_cast<INT>(out.size());
  INT out_element_size = 1;
  AACENC_BufDesc out_desc{};
  out_desc.numBufs = 1;
  out_desc.bufs = &out_pointer;
  out_desc.bufferIdentifiers = &out_identifier;
  out_desc.bufSizes = &out_size;
  out_desc.bufElSizes = &out_element_size;

  AACENC_InArgs in_args{};
  // Counts samples of both channels together, 960 for a 480-sample frame.
  in_args.numInSamples = static_cast<INT>(input_.size());
  AACENC_OutArgs out_args{};
  const AACENC_ERROR result = aacEncEncode(handle_->encoder, &in_desc, &out_desc, &in_args, &out_args);
  if (result == AACENC_ENCODE_EOF) return {EncodeResult::Status::kEndOfStream, 0};
  if (result != AACENC_OK) return {EncodeResult::Status::kError, 0};
  // A negative byte count becomes 0, and the result never exceeds the caller's buffer.
  const size_t produced = out_args.numOutBytes > 0 ? static_cast<size_t>(out_args.numOutBytes) : 0;
  return {EncodeResult::Status::kOk, std::min(produced, out.size())};
}

}  // namespace tarnels::audio
