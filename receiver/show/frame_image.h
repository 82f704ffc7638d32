// Turns decoded pictures into QImages for the window, reusing one scaler
// while the picture's size and format stay the same.
#pragma once

#include <QImage>

#include "platform/ffmpeg_handles.h"

namespace receiver::show {

class FrameImageConverter {
 public:
  // A null image when the frame cannot be converted.
  QImage Convert(const AVFrame& frame);

 private:
  platform::ScalerPtr scaler_;
  int width_ = 0, height_ = 0, format_ = -1;
};

}  // namespace receiver::show
