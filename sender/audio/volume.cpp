// Exports setVolume/getVolume: the receiver's volume over the cast's control
// connection, and the stored value the next cast starts with.
#include "sender/api/session_state.h"
#include "sender/audio/audio_cast.h"

extern "C" {

TARNELS_API void setVolume(float volume) {
  using namespace tarnels;
  // With no cast running the request has nowhere to go (the counter still
  // advances, as for a closed connection); the value is kept for the next cast.
  std::shared_ptr<audio::RtspControl> control = audio::CurrentControl();
  if (!control) control = std::make_shared<audio::RtspControl>(platform::UniqueFd());
  audio::SendVolume(*control, audio::PeerOf(SessionDevice().Get()), volume);
  audio::StoredVolume() = volume;
}

TARNELS_API float getVolume(void) { return tarnels::audio::StoredVolume().load(); }

}
