// Hands what the receiving side decodes to the player's output function as
// plain TarnelrMedia records.
#pragma once

#include "receiver/presenter.h"
#include "receiver/sdk/tarnelr_sdk.h"

namespace receiver::sdk {

class MediaOutput : public Presenter {
 public:
  explicit MediaOutput(TarnelrOutput output) : output_(output) {}

  // Pictures in a format the record cannot describe are dropped (H.264
  // decodes to planar YUV, so none are expected).
  void ShowPicture(const AVFrame& frame) override;
  void PlaySound(std::span<const float> interleaved_stereo) override;
  void SetVolume(float decibels) override;

 private:
  TarnelrOutput output_;  // may be null: nothing is handed on
};

}  // namespace receiver::sdk
