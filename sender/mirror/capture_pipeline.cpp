#include "sender/mirror/capture_pipeline.h"

extern "C" {
#include <libavutil/opt.h>
}

#include "sender/api/log.h"
#include "sender/mirror/packet_frame_source.h"

namespace tarnels::mirror {
namespace {

constexpr const char* kInitFFmpeg = "initFFmpeg";
constexpr const char* kProcessVideoPacket = "processVideoPacket";

void LogProgress(int line) { DebugOutput("---[%s][%d]------------.", kInitFFmpeg, line); }

void LogPacketFailure(int line) { DebugOutput("---[%s][%d]----------fail...", kProcessVideoPacket, line); }

// Step 9: an MP4 output description with one H.264 stream of the target
// geometry. It is never opened or written; it only records the geometry.
int CreateOutputDescription(CaptureResources& resources, int width, int height) {
  AVFormatContext* output = nullptr;
  if (avformat_alloc_output_context2(&output, nullptr, "mp4", nullptr) < 0 || output == nullptr) {
    DebugOutput("---[%s][%d]-------fail-----output format mp4.", kInitFFmpeg, __LINE__);
    return kSetupOutputFormatFailed;
  }
  resources.output_description.reset(output);
  const AVCodec* encoder = avcodec_find_encoder(output->oformat->video_codec);
  AVStream* stream = avformat_new_stream(output, encoder);
  if (stream == nullptr) {
    DebugOutput("---[%s][%d]-------fail-----new stream.", kInitFFmpeg, __LINE__);
    return kSetupOutputStreamFailed;
  }
  resources.output_codec.reset(avcodec_alloc_context3(encoder));
  AVCodecContext* codec = resources.output_codec.get();
  if (codec == nullptr) {
    DebugOutput("---[%s][%d]-------pCodecContext_Out is NULL.", kInitFFmpeg, __LINE__);
    return kSetupNoOutputCodec;
  }
  codec->width = width;
  codec->height = height;
  codec->codec_id = AV_CODEC_ID_H264;
  codec->codec_type = AVMEDIA_TYPE_VIDEO;
  codec->bit_rate = 819200;
  codec->time_base = AVRational{1, 30};
  stream->time_base = AVRational{1, 30};
  codec->gop_size = 250;
  codec->pix_fmt = AV_PIX_FMT_YUV420P;
  if (codec->priv_data != nullptr) {
    av_opt_set(codec->priv_data, "preset", "ultrafast", 0);
    av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
  }
  if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  avcodec_parameters_from_context(stream->codecpar, codec);
  return kSetupOk;
}

// Step 10: the picture of the stream's size that captured pictures are
// converted into.
int AllocateFrames(CaptureResources& resources, int width, int height) {
  resources.converter = FrameConverter::Create(width, height, kPictureSlots);
  return resources.converter ? kSetupOk : kSetupFramesFailed;
}

void EncodeScaledFrame(CaptureResources& resources, int slot, const VideoOutput& output, SessionState& state) {
  const I420Picture& picture = resources.converter->picture(slot);
  const EncodedOutput encoded = resources.encoder->Encode(picture.planes(), picture.strides());
  if (encoded.result > 0) {
    if (!output.send_encoded || !output.send_encoded(encoded.annexb)) state.bvideook = false;
    return;
  }
  LogPacketFailure(__LINE__);
  state.bvideook = false;
  if (encoded.result == 0) {
    // Drain what x264 still holds; those units are dropped.
    for (int guard = 0; guard < 1024 && resources.encoder->DelayedFrames() > 0; ++guard)
      if (resources.encoder->Flush().result <= 0) break;
  }
}

}  // namespace

std::string FfmpegErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

void CaptureResources::Release() {
  encoder.reset();
  converter.reset();
  output_codec.reset();
  output_description.reset();
  source.reset();
  video_input.reset();
  tracked_window.reset();
  audio_input.reset();
}

int SetUpEncoder(CaptureResources& resources, int width, int height) {
  resources.encoder = X264Encoder::Open(width, height);
  return resources.encoder ? kSetupOk : kSetupEncoderFailed;
}

int SetUpVideoPath(CaptureResources& resources, int width, int height) {
  if (resources.video_input) {
    DecodedInput input{std::move(resources.video_input), -1, nullptr};
    if (const int result = OpenInputDecoder(input); result != kSetupOk) {
      resources.video_input = std::move(input.input);
      return result;
    }
    resources.source = MakePacketFrameSource(std::move(input), resources.tracked_window);
    if (!resources.source) return kSetupFramesFailed;
  }
  LogProgress(__LINE__);
  if (const int result = CreateOutputDescription(resources, width, height); result != kSetupOk) return result;
  LogProgress(__LINE__);
  if (const int result = AllocateFrames(resources, width, height); result != kSetupOk) {
    DebugOutput("---[%s][%d]-------fail-----frame alloc.", kInitFFmpeg, __LINE__);
    return result;
  }
  return kSetupOk;
}

bool ConvertFrame(CaptureResources& resources, const platform::FrameView& frame, int slot, SessionState& state) {
  if (!resources.converter || !resources.converter->Convert(frame, slot)) {
    LogPacketFailure(__LINE__);
    state.bvideook = false;
    return false;
  }
  return true;
}

void EncodeSlot(CaptureResources& resources, int slot, const VideoOutput& output, SessionState& state) {
  if (!resources.converter || !resources.encoder || slot < 0 || slot >= resources.converter->slots()) {
    LogPacketFailure(__LINE__);
    state.bvideook = false;
    return;
  }
  EncodeScaledFrame(resources, slot, output, state);
}

void EncodeFrame(CaptureResources& resources, const platform::FrameView& frame, const VideoOutput& output,
                 SessionState& state) {
  if (ConvertFrame(resources, frame, 0, state)) EncodeSlot(resources, 0, output, state);
}

}  // namespace tarnels::mirror
