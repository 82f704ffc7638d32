/*
 * Packs decoded pictures, sound and volume changes into TarnelrMedia records and hands each one to
 * the output callback. Without a callback every call does nothing. Records point into the frame's
 * planes or the caller's samples rather than copying them.
 */
#include "receiver/sdk/media_output.h"

#include "receiver/sdk/media_formats.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace receiver::sdk {

void MediaOutput::ShowPicture(const AVFrame& frame) {
  const int format = MediaFormat(frame.format);
  if (output_ == nullptr || format < 0) return;
  TarnelrMedia media{};
  media.kind = TARNELR_MEDIA_PICTURE;
  media.width = frame.width;
  media.height = frame.height;
  media.format = format;
  // A frame marked full (JPEG) range whose format maps to a plain YUV entry is moved to the
  // full-range format by adding TARNELR_YUV420_FULL.
  if (frame.color_range == AVCOL_RANGE_JPEG && format <= TARNELR_YUV444) media.format += TARNELR_YUV420_FULL;
  for (int plane = 0; plane < 3; ++plane) {
    media.planes[plane] = frame.data[plane];
    media.strides[plane] = frame.linesize[plane];
  }
  output_(&media);
}

void MediaOutput::PlaySound(std::span<const float> interleaved_stereo) {
  if (output_ == nullptr) return;
  TarnelrMedia media{};
  media.kind = TARNELR_MEDIA_SOUND;
  media.samples = interleaved_stereo.data();
  // Frames count stereo pairs: 960 floats give 480 frames.
  media.frames = static_cast<int>(interleaved_stereo.size() / 2);
  output_(&media);
}

void MediaOutput::SetVolume(float decibels) {
  if (output_ == nullptr) return;
  TarnelrMedia media{};
  media.kind = TARNELR_MEDIA_VOLUME;
  media.decibels = decibels;
  output_(&media);
}

}  // namespace receiver::sdk
