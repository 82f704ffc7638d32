// The player behind libmirelo's C calls: one window for the pictures, made
// and shown on the Qt program's main thread, and the sound player.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/ffmpeg_handles.h"
#include "receiver/sdk/tarnelr_sdk.h"
#include "receiver/show/frame_image.h"
#include "receiver/show/picture_window.h"
#include "receiver/show/sound_player.h"

namespace receiver::player {

class Player {
 public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  void OnStatus(int type, int value);
  void Play(const TarnelrMedia& media);

 private:
  void ShowPicture(const TarnelrMedia& media);
  // Runs task on the Qt program's main thread (at once when already there);
  // false without a Qt application.
  static bool OnUiThread(std::function<void()> task);
  void OpenWindow();   // UI thread
  void HideWindow();   // UI thread

  std::mutex window_mutex_;
  std::unique_ptr<show::PictureWindow> window_;  // made, shown and hidden on the UI thread

  std::mutex picture_mutex_;  // the converter and its frame view
  platform::FramePtr frame_view_;
  show::FrameImageConverter converter_;

  std::mutex sound_mutex_;
  std::unique_ptr<show::SoundPlayer> sound_;  // open from 201 until 101
  float gain_ = 1.0f;
  bool no_sound_said_ = false;
  std::atomic<bool> no_window_said_{false};
};

}  // namespace receiver::player
