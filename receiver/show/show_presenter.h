// --show: the received picture in a window and the received sound on the
// default PulseAudio sink. Made and destroyed on the UI thread; the protocol
// sides call it from theirs.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "receiver/presenter.h"
#include "receiver/show/frame_image.h"
#include "receiver/show/picture_window.h"
#include "receiver/show/sound_player.h"

namespace receiver::show {

class ShowPresenter : public Presenter {
 public:
  // Opens the window; without a sound server it shows the picture only (and
  // says so on stderr).
  explicit ShowPresenter(const std::string& receiver_name);

  void ShowPicture(const AVFrame& frame) override;
  void PlaySound(std::span<const float> interleaved_stereo) override;
  void SetVolume(float decibels) override;

 private:
  PictureWindow window_;
  std::unique_ptr<SoundPlayer> player_;  // null without a sound server
  std::mutex converter_mutex_;           // pictures may come from more than one connection
  FrameImageConverter converter_;
};

}  // namespace receiver::show
