/*
 * Converts decoded frames to RGB32 QImages with libswscale, keeping one scaler context and
 * remaking it only when width, height or pixel format changes.
 */
#include "receiver/show/frame_image.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace receiver::show {

QImage FrameImageConverter::Convert(const AVFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return {};
  // Output size equals input size, so the scaler only converts colour; point sampling is enough.
  if (!scaler_ || frame.width != width_ || frame.height != height_ || frame.format != format_) {
    // QImage's RGB32 is a native-endian 0xffRRGGBB word, which is FFmpeg's RGB32.
    scaler_.reset(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width,
                                 frame.height, AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr));
    width_ = frame.width;
    height_ = frame.height;
    format_ = frame.format;
  }
  if (!scaler_) return {};
  QImage image(frame.width, frame.height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  // RGB32 is one packed plane, so only the first plane and stride are used.
  uint8_t* const planes[4] = {image.bits(), nullptr, nullptr, nullptr};
  const int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  return image;
}

}  // namespace receiver::show
