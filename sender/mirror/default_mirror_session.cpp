// Wires the process-wide stream session to the modules that take part in a
// cast: capture and encoders, the audio session, the event server.
#include "sender/audio/audio_cast.h"
#include "sender/mirror/mac_address.h"
#include "sender/mirror/mirror_session.h"
#include "sender/mirror/screen_capture.h"
#include "sender/push/event_port.h"

namespace tarnels::mirror {

MirrorSession& DefaultMirrorSession(MirrorPlatform platform) {
  static MirrorSession session = [&] {
    MirrorHooks hooks;
    hooks.mac_address = MacAddressText;
    hooks.event_port = push::EventPort;
    hooks.init_encoder = InitEncoder;
    hooks.start_capture = StartScreenCaptureThread;
    hooks.stop_sends_teardown = [] { return Session().bexitnornal && SessionDevice().Configured(); };
    hooks.start_audio = [](const CastDevice& device, std::shared_ptr<audio::RtspControl> control) {
      audio::DefaultAudioCast().Start(device, std::move(control));
    };
    hooks.stop_audio = [] { audio::DefaultAudioCast().Stop(); };
    SetAudioEncoderSetup([] { return audio::DefaultAudioCast().InitEncoder(); });
    return MirrorSession(Session(), Picture(), platform, std::move(hooks));
  }();
  return session;
}

}  // namespace tarnels::mirror
