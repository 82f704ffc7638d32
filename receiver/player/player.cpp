/*
 * Plays what the receiver service hands over: status codes control the window and the sound
 * player's lifetime, and media calls carry pictures, sound and volume. Three mutexes keep the
 * window, the picture converter and the sound state apart, so a picture conversion never blocks
 * sound. Window work goes through OnUiThread, which queues it onto Qt's main thread. Each picture
 * borrows the caller's planes in one reused AVFrame, is converted to a QImage, and is offered to
 * the window.
 */
#include "receiver/player/player.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>

#include "platform/tcp.h"
#include "receiver/sdk/media_formats.h"
#include "receiver/volume.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace receiver::player {
namespace {

QString WindowName() {
  const std::string host = platform::HostName();
  return host.empty() ? QStringLiteral("this PC") : QString::fromStdString(host);
}

}  // namespace

Player::Player() : frame_view_(av_frame_alloc()) {}

Player::~Player() {
  std::lock_guard lock(window_mutex_);
  // Qt may already be gone when the library is unloaded at exit; a widget
  // cannot be destroyed then, and the process is ending anyway.
  if (window_ && (QCoreApplication::instance() == nullptr ||
                  QThread::currentThread() != QCoreApplication::instance()->thread()))
    (void)window_.release();
}

// The application object is the queued call's context, so the task runs in the main thread's event
// loop. A false result lets the caller fall back to sound only.
bool Player::OnUiThread(std::function<void()> task) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return false;
  if (QThread::currentThread() == application->thread()) {
    task();
  } else {
    QMetaObject::invokeMethod(application, std::move(task), Qt::QueuedConnection);
  }
  return true;
}

void Player::OpenWindow() {
  std::lock_guard lock(window_mutex_);
  // The window is made once and reused across sessions. Each connect resets it to the waiting text
  // and brings it forward.
  if (!window_) window_ = std::make_unique<show::PictureWindow>(WindowName(), QStringLiteral("vantrel"));
  window_->Offer(QImage());  // the waiting text until the first picture
  window_->showNormal();
  window_->raise();
}

void Player::HideWindow() {
  std::lock_guard lock(window_mutex_);
  if (window_) window_->hide();
}

// Only the type is used; the value is ignored.
void Player::OnStatus(int type, int /*value*/) {
  switch (type) {
    case TARNELR_SENDER_CONNECTED: {
      // The exchange makes the no-window message print only once for the process.
      if (!OnUiThread([this] { OpenWindow(); }) && !no_window_said_.exchange(true))
        std::fprintf(stderr, "mirelo: no Qt application in this program; playing the sound only\n");
      std::lock_guard lock(sound_mutex_);
      if (!sound_) {
        std::string error;
        sound_ = show::SoundPlayer::Open("vantrel", "", error);
        if (!sound_ && !no_sound_said_)
          std::fprintf(stderr, "mirelo: no sound playback (%s); showing the picture only\n", error.c_str());
        // After a successful open this becomes false again, so a later failed open reports its
        // error anew.
        no_sound_said_ = !sound_;
        // Applies a volume set before the player existed, since gain_ is kept while no player is
        // open.
        if (sound_) sound_->SetGain(gain_);
      }
      break;
    }
    case TARNELR_SESSION_ENDED:
      OnUiThread([this] { HideWindow(); });
      break;
    case TARNELR_SERVICE_STOPPED: {
      OnUiThread([this] { HideWindow(); });
      std::lock_guard lock(sound_mutex_);
      // Closing the player here means the next sender connection opens a new one.
      sound_.reset();
      break;
    }
    default:
      break;
  }
}

void Player::ShowPicture(const TarnelrMedia& media) {
  const int format = sdk::AvPixelFormat(media.format);
  // A negative format means the service's format has no FFmpeg mapping, and such pictures are
  // dropped.
  if (format < 0 || media.width <= 0 || media.height <= 0) return;
  QImage image;
  {
    std::lock_guard lock(picture_mutex_);
    if (!frame_view_) return;
    AVFrame& frame = *frame_view_;
    frame.width = media.width;
    frame.height = media.height;
    frame.format = format;
    for (int plane = 0; plane < 3; ++plane) {
      // The planes are borrowed, not copied. They are cleared after conversion so the reused frame
      // keeps no pointer into the caller's buffers.
      frame.data[plane] = const_cast<uint8_t*>(media.planes[plane]);
      frame.linesize[plane] = media.strides[plane];
    }
    image = converter_.Convert(frame);
    for (int plane = 0; plane < 3; ++plane) frame.data[plane] = nullptr;
  }
  if (image.isNull()) return;
  std::lock_guard lock(window_mutex_);
  if (window_) window_->Offer(std::move(image));
}

void Player::Play(const TarnelrMedia& media) {
  switch (media.kind) {
    case TARNELR_MEDIA_PICTURE:
      ShowPicture(media);
      break;
    case TARNELR_MEDIA_SOUND: {
      if (media.samples == nullptr || media.frames <= 0) return;
      std::lock_guard lock(sound_mutex_);
      // frames counts stereo pairs, so the number of values is frames × 2; for example, 352 frames
      // means 704 values.
      if (sound_) sound_->Push(std::span(media.samples, static_cast<size_t>(media.frames) * 2));
      break;
    }
    case TARNELR_MEDIA_VOLUME: {
      const auto gain = VolumeGain(media.decibels);
      if (!gain) return;
      std::lock_guard lock(sound_mutex_);
      // The gain is stored even when no player is open, so it is applied on the next open.
      gain_ = *gain;
      if (sound_) sound_->SetGain(gain_);
      break;
    }
    default:
      break;
  }
}

}  // namespace receiver::player
