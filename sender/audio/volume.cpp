// Exports setVolume/getVolume: the receiver's volume over the running cast's
// control connection, and the stored value the next cast starts with.
#include "sender/api/session_state.h"
#include "sender/audio/audio_cast.h"

extern "C" {

TARNELS_API void setVolume(float volume) {
  using namespace tarnels;
  // With no cast running the request has nowhere to go; the value is kept.
  if (const std::shared_ptr<audio::RtspControl> control = audio::CurrentControl(); control && control->IsOpen())
    audio::SendVolume(*control, audio::PeerOf(SessionDevice().Get()), volume);
  audio::StoredVolume() = volume;
}

TARNELS_API float getVolume(void) { return tarnels::audio::StoredVolume().load(); }

}
