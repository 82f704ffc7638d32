/*
 * Wraps FFmpeg's H.264 decoder. Feed copies each Annex B chunk into a reusable packet, sends it
 * and drains every frame the decoder has ready, counting frames and errors, tracking the picture
 * size and handing each frame to the hook. A clone of the last frame is kept. LastFrameColours and
 * WriteLastFramePng both go through LastFrameRgb, which converts that clone to packed RGB24 with
 * swscale on every call. When decoder set-up fails, decoder_ stays empty and Feed and Flush do
 * nothing.
 */
#include "receiver/mirror/h264_sink.h"

#include <cstdio>
#include <memory>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace receiver::mirror {

H264Sink::H264Sink(FrameHook on_frame)
    : on_frame_(std::move(on_frame)), packet_(av_packet_alloc()), frame_(av_frame_alloc()) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  // Any missing piece leaves decoder_ empty, which ok() reports and which Feed and Flush test
  // before touching it.
  if (codec == nullptr || !packet_ || !frame_) return;
  platform::CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context) return;
  context->thread_count = 1;  // no frame threading: each access unit comes out at once
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return;
  // The context is moved in only after avcodec_open2 succeeds, so decoder_ never holds a context
  // that failed to open.
  decoder_ = std::move(context);
}

void H264Sink::Feed(std::span<const uint8_t> annexb) {
  if (!decoder_ || annexb.empty()) return;
  // av_new_packet sizes the packet's buffer for the bytes copied below; when it fails, the chunk
  // is dropped without counting an error.
  if (av_new_packet(packet_.get(), static_cast<int>(annexb.size())) < 0) return;
  std::copy(annexb.begin(), annexb.end(), packet_->data);
  // A refused packet is counted, yet Drain still runs, so frames already queued are not left
  // behind.
  if (avcodec_send_packet(decoder_.get(), packet_.get()) < 0) ++decode_errors_;
  av_packet_unref(packet_.get());
  Drain();
}

void H264Sink::Flush() {
  if (!decoder_) return;
  // A null packet puts the decoder into draining mode; Drain then stops on AVERROR_EOF once the
  // held frames are out.
  avcodec_send_packet(decoder_.get(), nullptr);
  Drain();
}

void H264Sink::Drain() {
  while (true) {
    const int result = avcodec_receive_frame(decoder_.get(), frame_.get());
    // EAGAIN means more input is needed and EOF follows a flush; neither counts as an error.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    if (result < 0) {
      ++decode_errors_;
      return;
    }
    ++frames_decoded_;
    // The first frame only sets the size; any later frame of another size, e.g. 1280x720 after
    // 1920x1080, clears the flag for good.
    if (frames_decoded_ > 1 && (frame_->width != width_ || frame_->height != height_)) sizes_consistent_ = false;
    width_ = frame_->width;
    height_ = frame_->height;
    if (on_frame_) on_frame_(*frame_);
    // The clone takes its own reference to the picture, so last_ stays valid after frame_ is
    // unreffed for the next receive.
    last_.reset(av_frame_clone(frame_.get()));
    av_frame_unref(frame_.get());
  }
}

platform::FramePtr H264Sink::LastFrameRgb() const {
  if (!last_) return nullptr;
  platform::FramePtr rgb(av_frame_alloc());
  // The size stays the same and only the pixel layout changes; the scaler converts from whatever
  // format the decoder produced.
  rgb->format = AV_PIX_FMT_RGB24;
  rgb->width = last_->width;
  rgb->height = last_->height;
  if (av_frame_get_buffer(rgb.get(), 0) < 0) return nullptr;
  platform::ScalerPtr scaler(sws_getContext(last_->width, last_->height, static_cast<AVPixelFormat>(last_->format),
                                            rgb->width, rgb->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr,
                                            nullptr, nullptr));
  if (!scaler) return nullptr;
  sws_scale(scaler.get(), last_->data, last_->linesize, 0, last_->height, rgb->data, rgb->linesize);
  return rgb;
}

std::optional<H264Sink::Colours> H264Sink::LastFrameColours() const {
  const platform::FramePtr rgb = LastFrameRgb();
  if (!rgb) return std::nullopt;
  Colours colours{};
  std::array<uint64_t, 3> sum{};
  for (int y = 0; y < rgb->height; ++y) {
    // Rows are stepped by linesize, which can exceed width*3 because of padding.
    const uint8_t* row = rgb->data[0] + static_cast<ptrdiff_t>(y) * rgb->linesize[0];
    for (int x = 0; x < rgb->width; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += row[x * 3 + c];
  }
  const uint64_t pixels = static_cast<uint64_t>(rgb->width) * static_cast<uint64_t>(rgb->height);
  // The centre is pixel (width/2, height/2) rounded down, e.g. (960, 540) for 1920x1080.
  const uint8_t* centre =
      rgb->data[0] + static_cast<ptrdiff_t>(rgb->height / 2) * rgb->linesize[0] + (rgb->width / 2) * 3;
  for (int c = 0; c < 3; ++c) {
    // Integer division truncates: a channel sum of 1000 over 3 pixels gives 333.
    colours.mean[c] = pixels > 0 ? static_cast<int>(sum[c] / pixels) : 0;
    colours.centre[c] = centre[c];
  }
  return colours;
}

bool H264Sink::WriteLastFramePng(const std::filesystem::path& file) const {
  const platform::FramePtr rgb = LastFrameRgb();
  if (!rgb) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
  if (codec == nullptr) return false;
  platform::CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) return false;
  encoder->width = rgb->width;
  encoder->height = rgb->height;
  encoder->pix_fmt = AV_PIX_FMT_RGB24;
  // avcodec_open2 rejects a video encoder that has no time base, even for a single picture.
  encoder->time_base = AVRational{1, 25};
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) return false;
  if (avcodec_send_frame(encoder.get(), rgb.get()) < 0) return false;
  platform::PacketPtr packet(av_packet_alloc());
  // One frame was sent, and the PNG encoder returns its packet at once, so no flush is needed.
  if (avcodec_receive_packet(encoder.get(), packet.get()) < 0) return false;
  const std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
  if (!out) return false;
  // A short write reports failure; the file may then hold part of an image.
  return std::fwrite(packet->data, 1, static_cast<size_t>(packet->size), out.get()) ==
         static_cast<size_t>(packet->size);
}

}  // namespace receiver::mirror
