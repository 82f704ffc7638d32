/*
 * Sends pictures through one shared converter to the window, and sound and volume to the
 * PulseAudio player when one opened; without it both are dropped.
 */
#include "receiver/show/show_presenter.h"

#include <cstdio>

#include "receiver/volume.h"

namespace receiver::show {

ShowPresenter::ShowPresenter(const std::string& receiver_name) : window_(QString::fromStdString(receiver_name)) {
  std::string error;
  // An empty sink name selects the default sink.
  player_ = SoundPlayer::Open(receiver_name, "", error);
  if (!player_) std::fprintf(stderr, "tarnel-receiver: no sound playback (%s); showing the picture only\n", error.c_str());
  window_.show();
}

void ShowPresenter::ShowPicture(const AVFrame& frame) {
  QImage image;
  {
    std::lock_guard lock(converter_mutex_);
    image = converter_.Convert(frame);
  }
  if (!image.isNull()) window_.Offer(std::move(image));
}

void ShowPresenter::PlaySound(std::span<const float> interleaved_stereo) {
  if (player_) player_->Push(interleaved_stereo);
}

void ShowPresenter::SetVolume(float decibels) {
  // When VolumeGain gives no value, the current gain is kept.
  if (const auto gain = VolumeGain(decibels); gain && player_) player_->SetGain(*gain);
}

}  // namespace receiver::show
