/*
 * Builds the three sides from one copy of the options; the mirroring side gets the audio side's
 * control handler for the other RTSP requests, and raw pointers to those two serve the sync
 * summary. Start brings the sides up in order and merges their ports into ports_, which
 * BeginAnnouncing puts into the announced port and TXT record. Stop destroys the publisher first,
 * then stops the sides in reverse. Summary gathers each side's report plus the sync figures.
 */
#include "receiver/service/receiver_service.h"

#include <cmath>

#include "receiver/mirror/mirror_side.h"
#include "receiver/push/push_side.h"
#include "receiver/raop/raop_side.h"
#include "sender/discovery/publisher.h"

namespace receiver {

ReceiverService::ReceiverService(ReceiverOptions options) : options_(std::move(options)) {
  // The audio side answers the RTSP requests on the control port other than
  // the mirroring ones.
  auto audio = std::make_unique<raop::RaopSide>(options_);
  auto mirror = std::make_unique<mirror::MirrorSide>(options_, audio->ControlHandler());
  audio_ = audio.get();
  mirror_ = mirror.get();
  // The order here, mirror, audio, push, is the start order; Stop and a failed Start undo it in
  // reverse.
  sides_.push_back(std::move(mirror));
  sides_.push_back(std::move(audio));
  sides_.push_back(std::make_unique<push::PushSide>(options_));
}

ReceiverService::~ReceiverService() { Stop(); }

bool ReceiverService::Start(std::string& error) {
  // If side i fails, only sides before i are stopped, last first: push failing stops audio, then
  // mirror. A side's ports are merged only once it has started, and a repeated key is overwritten.
  for (size_t started = 0; started < sides_.size(); ++started) {
    if (!sides_[started]->Start()) {
      error = std::string("the ") + sides_[started]->name() + " side could not start";
      while (started > 0) sides_[--started]->Stop();
      return false;
    }
    ports_.update(sides_[started]->Ports());
  }
  started_ = true;
  return true;
}

bool ReceiverService::Announce(std::chrono::milliseconds timeout) {
  BeginAnnouncing();
  // False when not started (no publisher is made) or the name was not established within timeout.
  return publisher_ != nullptr && publisher_->WaitEstablished(timeout);
}

ReceiverService::Announcement ReceiverService::announcement() const {
  if (!publisher_) return Announcement::kNone;
  switch (publisher_->state()) {
    case tarnels::discovery::ServicePublisher::State::kStarting: return Announcement::kPending;
    case tarnels::discovery::ServicePublisher::State::kEstablished: return Announcement::kEstablished;
    case tarnels::discovery::ServicePublisher::State::kFailed: return Announcement::kFailed;
  }
  // A state outside the three known ones counts as failed.
  return Announcement::kFailed;
}

void ReceiverService::BeginAnnouncing() {
  // Nothing is announced before Start succeeded.
  if (!started_) return;
  tarnels::discovery::ServiceAnnouncement announcement;
  announcement.name = options_.name;
  // A key no side reported gives port 0.
  announcement.port = static_cast<uint16_t>(ports_.value("raop", 0));
  announcement.txt = tarnels::discovery::ReceiverTxt(ports_.value("raop", 0), ports_.value("airplay", 0),
                                                     ports_.value("mirror", 0), ports_.value("quenta", 0));
  // The old publisher is destroyed before the new one is made, so two never exist together.
  publisher_.reset();
  publisher_ = std::make_unique<tarnels::discovery::ServicePublisher>(announcement);
}

void ReceiverService::Stop() {
  // The publisher goes even when not started; started_ makes a second Stop skip the sides.
  publisher_.reset();
  if (!started_) return;
  started_ = false;
  for (auto side = sides_.rbegin(); side != sides_.rend(); ++side) (*side)->Stop();
}

nlohmann::json ReceiverService::Summary() const {
  nlohmann::json summary = {{"receiver", {{"name", options_.name}, {"ports", ports_}}}};
  for (const auto& side : sides_) summary[side->name()] = side->Summary();
  summary["sync"] = SyncSummary();
  return summary;
}

// The first RTP packet's arrival minus the first video packet's (positive:
// the sound came later).
nlohmann::json ReceiverService::SyncSummary() const {
  // Either arrival may be absent; then the field is null. The difference is rounded to 0.1 ms:
  // 12.345 ms becomes 123.45, rounds to 123, giving 12.3.
  const auto picture = mirror_->receiver().FirstVideoArrival();
  const auto sound = audio_->receiver().FirstPacketArrival();
  nlohmann::json sync = nlohmann::json::object();
  if (picture && sound)
    sync["first_sound_after_first_picture_ms"] =
        std::round(std::chrono::duration<double, std::milli>(*sound - *picture).count() * 10) / 10;
  else
    sync["first_sound_after_first_picture_ms"] = nullptr;
  sync["sound_packets_after_teardown"] = audio_->receiver().Stats().packets_after_teardown;
  return sync;
}

}  // namespace receiver
