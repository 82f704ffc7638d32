// Exports setVolume/getVolume: the receiver's volume over the cast's control
// connection, and the stored value the next cast starts with.
#include "sender/api/session_state.h"
#include "sender/audio/audio_cast.h"

extern "C" {

TARNELS_API void setVolume(float volume) {
  using namespace tarnels;
  // With no cast running the request has nowhere to go (the counter still
  // advances); the value is kept for the next cast.
  audio::SendVolume(mirror::Control(), audio::PeerOf(SessionDevice().Get()), volume);
  audio::StoredVolume() = volume;
}

TARNELS_API float getVolume(void) { return tarnels::audio::StoredVolume().load(); }

}
