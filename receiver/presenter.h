// Where the receiver plays what it gets while it runs (--show). The protocol
// sides call it from their own threads; an implementation hands the data on
// to its own threads and returns quickly.
#pragma once

#include <span>

struct AVFrame;

namespace receiver {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Every decoded picture, on the thread that decoded it.
  virtual void ShowPicture(const AVFrame& frame) = 0;
  // Decoded sound: interleaved stereo samples at 44100 Hz, on the RTP thread.
  virtual void PlaySound(std::span<const float> interleaved_stereo) = 0;
  // The sender set its volume (decibels, see volume.h); on a control thread.
  virtual void SetVolume(float decibels) = 0;
};

}  // namespace receiver
