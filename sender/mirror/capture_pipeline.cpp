#include "sender/mirror/capture_pipeline.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "sender/core/log.h"

namespace tarnels::mirror {
namespace {

constexpr const char* kInitFFmpeg = "initFFmpeg";
constexpr const char* kProcessVideoPacket = "processVideoPacket";

void LogProgress(int line) { LogAt(kInitFFmpeg, line, "------------."); }

void LogFfmpegFailure(int line, int error) {
  LogAt(kInitFFmpeg, line, "-------fail-----ret=%d...buf=%s.", error, FfmpegErrorText(error).c_str());
}

void LogPacketFailure(int line) { LogAt(kProcessVideoPacket, line, "----------fail..."); }

// Step 8: the decoder of the chosen stream, opened with the stream's own codec.
int OpenDecoder(CaptureResources& resources) {
  const AVStream* stream = resources.video_input->streams[resources.video_stream_index];
  resources.decoder.reset(avcodec_alloc_context3(nullptr));
  if (!resources.decoder || avcodec_parameters_to_context(resources.decoder.get(), stream->codecpar) < 0) {
    resources.decoder.reset();
    LogAt(kInitFFmpeg, __LINE__, "-------pCodecContext_In is NULL.");
    return kStartNoInputCodec;
  }
  const AVCodec* codec = avcodec_find_decoder(resources.decoder->codec_id);
  if (codec == nullptr) {
    LogFfmpegFailure(__LINE__, AVERROR_DECODER_NOT_FOUND);
    return kStartDecoderFailed;
  }
  if (const int result = avcodec_open2(resources.decoder.get(), codec, nullptr); result < 0) {
    LogFfmpegFailure(__LINE__, result);
    return kStartDecoderFailed;
  }
  return kStartOk;
}

// Step 9: an MP4 output description with one H.264 stream of the target
// geometry. It is never opened or written; it only records the geometry.
int CreateOutputDescription(CaptureResources& resources, int width, int height) {
  AVFormatContext* output = nullptr;
  if (avformat_alloc_output_context2(&output, nullptr, "mp4", nullptr) < 0 || output == nullptr) {
    LogAt(kInitFFmpeg, __LINE__, "-------fail-----output format mp4.");
    return kStartOutputFormatFailed;
  }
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
  if (codec->priv_data != nullptr) {
    av_opt_set(codec->priv_data, "preset", "ultrafast", 0);
    av_opt_set(codec->priv_data, "tune", "zerolatency", 0);
  }
  if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  avcodec_parameters_from_context(stream->codecpar, codec);
  return kStartOk;
}

// Step 10: the decoded frame, and the scaled frame backed by one buffer.
int AllocateFrames(CaptureResources& resources, int width, int height) {
  resources.decoded_frame.reset(av_frame_alloc());
  resources.scaled_frame.reset(av_frame_alloc());
  if (!resources.decoded_frame || !resources.scaled_frame) return kStartFramesFailed;
  const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
  if (size <= 0) return kStartFramesFailed;
  resources.scaled_buffer.reset(static_cast<uint8_t*>(av_malloc(static_cast<size_t>(size))));
  if (!resources.scaled_buffer) return kStartFramesFailed;
  AVFrame* scaled = resources.scaled_frame.get();
  scaled->format = AV_PIX_FMT_YUV420P;
  scaled->width = width;
  scaled->height = height;
  if (av_image_fill_arrays(scaled->data, scaled->linesize, resources.scaled_buffer.get(), AV_PIX_FMT_YUV420P, width,
                           height, 1) < 0)
    return kStartFramesFailed;
  // Black until the first picture: what is sent while a tracked window has
  // not been seen yet.
  const ptrdiff_t linesizes[4] = {scaled->linesize[0], scaled->linesize[1], scaled->linesize[2], 0};
  av_image_fill_black(scaled->data, linesizes, AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG, width, height);
  return kStartOk;
}

void EncodeScaledFrame(CaptureResources& resources, const VideoOutput& output, SessionState& state) {
  AVFrame* scaled = resources.scaled_frame.get();
  uint8_t* const planes[3] = {scaled->data[0], scaled->data[1], scaled->data[2]};
  const int strides[3] = {scaled->linesize[0], scaled->linesize[1], scaled->linesize[2]};
  const EncodedOutput encoded = resources.encoder->Encode(planes, strides);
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
  scaler.reset();
  decoded_frame.reset();
  scaled_frame.reset();
  scaled_buffer.reset();
  decoder.reset();
  output_codec.reset();
  output_description.reset();
  video_input.reset();
  video_stream_index = -1;
  tracked_window.reset();
  audio_input.reset();
}

int SetUpEncoder(CaptureResources& resources, int width, int height) {
  resources.encoder = X264Encoder::Open(width, height);
  return resources.encoder ? kStartOk : kStartEncoderFailed;
}

int AttachVideoInput(CaptureResources& resources) {
  AVFormatContext* input = resources.video_input.get();
  if (const int result = avformat_find_stream_info(input, nullptr); result < 0) {
    LogFfmpegFailure(__LINE__, result);
    return kStartStreamInfoFailed;
  }
  LogProgress(__LINE__);

  resources.video_stream_index = -1;
  for (unsigned i = 0; i < input->nb_streams; ++i)
    if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      resources.video_stream_index = static_cast<int>(i);
  if (resources.video_stream_index < 0) {
    // The device offered no picture at all: nothing to decode or encode.
    LogAt(kInitFFmpeg, __LINE__, "-------no video stream in the capture input, nb_streams=%u.", input->nb_streams);
    return kStartNoVideoStream;
  }
  return OpenDecoder(resources);
}

int SetUpVideoPath(CaptureResources& resources, int width, int height) {
  if (resources.video_input) {
    if (const int result = AttachVideoInput(resources); result != kStartOk) return result;
  }
  LogProgress(__LINE__);
  if (const int result = CreateOutputDescription(resources, width, height); result != kStartOk) return result;
  LogProgress(__LINE__);
  if (const int result = AllocateFrames(resources, width, height); result != kStartOk) {
    LogAt(kInitFFmpeg, __LINE__, "-------fail-----frame alloc.");
    return result;
  }
  return kStartOk;
}

std::optional<platform::WindowSize> GrabbedSize(const CaptureResources& resources) {
  if (!resources.video_input || resources.video_stream_index < 0) return std::nullopt;
  const AVCodecParameters* parameters = resources.video_input->streams[resources.video_stream_index]->codecpar;
  return platform::WindowSize{parameters->width, parameters->height};
}

void ReleaseVideoInput(CaptureResources& resources) {
  resources.decoder.reset();
  resources.video_input.reset();
  resources.video_stream_index = -1;
}

void EncodeHeldPicture(CaptureResources& resources, const VideoOutput& output, SessionState& state) {
  if (!resources.encoder || !resources.scaled_frame) {
    LogPacketFailure(__LINE__);
    state.bvideook = false;
    return;
  }
  EncodeScaledFrame(resources, output, state);
}

bool ReplaceVideoInput(CaptureResources& resources, platform::OpenedCaptureDevice video) {
  if (!video.input) return false;
  CaptureResources replacement;
  replacement.video_input = std::move(video.input);
  if (AttachVideoInput(replacement) != kStartOk) return false;
  // The old decoder goes with its input; the scaler follows the new frame size.
  resources.decoder = std::move(replacement.decoder);
  resources.video_input = std::move(replacement.video_input);
  resources.video_stream_index = replacement.video_stream_index;
  resources.tracked_window = video.tracked_window;
  return true;
}

void ProcessVideoPacket(CaptureResources& resources, const AVPacket& packet, const VideoOutput& output,
                        SessionState& state) {
  AVCodecContext* decoder = resources.decoder.get();
  AVFrame* decoded = resources.decoded_frame.get();
  AVFrame* scaled = resources.scaled_frame.get();
  if (decoder == nullptr || decoded == nullptr || scaled == nullptr || !resources.encoder) {
    LogPacketFailure(__LINE__);
    state.bvideook = false;
    return;
  }
  if (avcodec_send_packet(decoder, &packet) < 0) {
    LogPacketFailure(__LINE__);
    state.bvideook = false;
    return;
  }
  for (;;) {
    const int received = avcodec_receive_frame(decoder, decoded);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
    if (received < 0) {
      LogPacketFailure(__LINE__);
      state.bvideook = false;
      return;
    }
    // The scaler takes this frame's own size and format, so a device whose
    // frame size changes between packets is followed; an unchanged size
    // reuses the scaler.
    resources.scaler.reset(sws_getCachedContext(
        resources.scaler.release(), decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format),
        scaled->width, scaled->height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
    if (!resources.scaler) {
      LogPacketFailure(__LINE__);
      state.bvideook = false;
      av_frame_unref(decoded);
      return;
    }
    sws_scale(resources.scaler.get(), decoded->data, decoded->linesize, 0, decoded->height, scaled->data,
              scaled->linesize);
    av_frame_unref(decoded);
    EncodeScaledFrame(resources, output, state);
  }
}

}  // namespace tarnels::mirror
