/*
 * Builds and drives the video half of a capture session. SetUpVideoPath turns an opened input, or
 * a tracked window alone, into a frame source. It also records the target geometry in an MP4
 * description that is never written and creates the converter with kPictureSlots picture slots.
 * SetUpEncoder opens the x264 encoder separately. For each picture, ConvertFrame fills a slot and
 * EncodeSlot encodes it and hands the Annex B bytes to output.send_encoded. Any failure there
 * clears state.bvideook rather than returning an error; setup steps return kStart* codes instead.
 */
#include "sender/mirror/capture_pipeline.h"

extern "C" {
#include <libavutil/opt.h>
}

#include "sender/core/log.h"

namespace tarnels::mirror {
namespace {

constexpr const char* kInitFFmpeg = "initFFmpeg";
constexpr const char* kProcessVideoPacket = "processVideoPacket";

void LogProgress(int line) { LogAt(kInitFFmpeg, line, "------------."); }

void LogPacketFailure(int line) { LogAt(kProcessVideoPacket, line, "----------fail..."); }

// Step 9: an MP4 output description with one H.264 stream of the target
// geometry. It is never opened or written; it only records the geometry.
int CreateOutputDescription(CaptureResources& resources, int width, int height) {
  AVFormatContext* output = nullptr;
  if (avformat_alloc_output_context2(&output, nullptr, "mp4", nullptr) < 0 || output == nullptr) {
    LogAt(kInitFFmpeg, __LINE__, "-------fail-----output format mp4.");
    return kStartOutputFormatFailed;
  }
  // From here resources owns the context, so the early returns below leave it for Release to free.
  resources.output_description.reset(output);
  const AVCodec* encoder = avcodec_find_encoder(output->oformat->video_codec);
  AVStream* stream = avformat_new_stream(output, encoder);
  if (stream == nullptr) {
    LogAt(kInitFFmpeg, __LINE__, "-------fail-----new stream.");
    return kStartOutputStreamFailed;
  }
  resources.output_codec.reset(avcodec_alloc_context3(encoder));
  AVCodecContext* codec = resources.output_codec.get();
  if (codec == nullptr) {
    LogAt(kInitFFmpeg, __LINE__, "-------pCodecContext_Out is NULL.");
    return kStartNoOutputCodec;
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
  // Preset and tune are set only when the context has private options, which depends on the
  // encoder that was found.
  if (codec->priv_data != nullptr) {
    av_opt_set(codec->priv_data, "preset", "ultrafast", 0);
    av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
  }
  if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Copies the settings into the stream parameters, which is where the description keeps the
  // geometry.
  avcodec_parameters_from_context(stream->codecpar, codec);
  return kStartOk;
}

// Step 10: the picture of the stream's size that captured pictures are
// converted into.
int AllocateFrames(CaptureResources& resources, int width, int height) {
  resources.converter = FrameConverter::Create(width, height, kPictureSlots);
  return resources.converter ? kStartOk : kStartFramesFailed;
}

void EncodeScaledFrame(CaptureResources& resources, int slot, const VideoOutput& output, SessionState& state) {
  const I420Picture& picture = resources.converter->picture(slot);
  const EncodedOutput encoded = resources.encoder->Encode(picture.planes(), picture.strides());
  // A positive result means there are bytes to send. A missing send_encoded callback, or one that
  // returns false, ends the video just as an encode failure does.
  if (encoded.result > 0) {
    if (!output.send_encoded || !output.send_encoded(encoded.annexb)) state.bvideook = false;
    return;
  }
  LogPacketFailure(__LINE__);
  state.bvideook = false;
  // Only a zero result drains the encoder; a negative one does not. The drain stops after 1024
  // flushes or at the first flush that yields nothing.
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
  return resources.encoder ? kStartOk : kStartEncoderFailed;
}

int SetUpVideoPath(CaptureResources& resources, int width, int height) {
  if (resources.video_input) {
    // If opening the decoder fails, the input is moved back so resources still owns it and Release
    // frees it.
    DecodedInput input{std::move(resources.video_input), -1, nullptr};
    if (const int result = OpenInputDecoder(input); result != kStartOk) {
      resources.video_input = std::move(input.input);
      return result;
    }
    resources.source =
        MakePacketFrameSource(std::move(input), resources.tracked_window, resources.reopen_tracked_window);
    if (!resources.source) return kStartFramesFailed;
  } else if (!resources.source && resources.tracked_window) {
    resources.source = MakePacketFrameSource(DecodedInput{}, resources.tracked_window, resources.reopen_tracked_window);
  }
  // With no input, no window and no earlier source, there is nothing to capture.
  if (!resources.source) return kStartOpenVideoFailed;
  LogProgress(__LINE__);
  if (const int result = CreateOutputDescription(resources, width, height); result != kStartOk) return result;
  LogProgress(__LINE__);
  if (const int result = AllocateFrames(resources, width, height); result != kStartOk) {
    LogAt(kInitFFmpeg, __LINE__, "-------fail-----frame alloc.");
    return result;
  }
  return kStartOk;
}

bool ConvertFrame(CaptureResources& resources, const platform::FrameView& frame, int slot, SessionState& state) {
  // A missing converter counts as a failed conversion and ends the video the same way.
  if (!resources.converter || !resources.converter->Convert(frame, slot)) {
    LogPacketFailure(__LINE__);
    state.bvideook = false;
    return false;
  }
  return true;
}

void EncodeSlot(CaptureResources& resources, int slot, const VideoOutput& output, SessionState& state) {
  // The slot comes from the caller, so it is checked against the converter's slot count before it
  // is used.
  if (!resources.converter || !resources.encoder || slot < 0 || slot >= resources.converter->slots()) {
    LogPacketFailure(__LINE__);
    state.bvideook = false;
    return;
  }
  EncodeScaledFrame(resources, slot, output, state);
}

void EncodeFrame(CaptureResources& resources, const platform::FrameView& frame, const VideoOutput& output,
                 SessionState& state) {
  // Single-threaded path: it always uses slot 0, and encodes only after the conversion has
  // succeeded.
  if (ConvertFrame(resources, frame, 0, state)) EncodeSlot(resources, 0, output, state);
}

}  // namespace tarnels::mirror
