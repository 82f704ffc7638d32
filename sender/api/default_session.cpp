// The process-wide session behind startVantrel/stopVantrel, wired to the real
// platform layers and to the modules that take part in a cast.
#include <thread>

#include "sender/api/cast_session.h"
#include "sender/api/log.h"
#include "sender/mirror/capture_region.h"
#include "sender/mirror/mirror_session.h"
#include "sender/push/event_port.h"

namespace tarnels {

namespace {
// Binds the session hooks to the mirror module, the capture region and the event port. Displays
// and audio are captured by reference, so they must outlive the hooks, which the function-local
// statics in DefaultSession provide.
SessionHooks DefaultHooks(platform::AudioEndpoints& audio, platform::Displays& displays) {
  SessionHooks hooks;
  hooks.reset_capture_region = mirror::ResetCaptureRegion;
  hooks.setup_extended_capture = [&displays](int& width, int& height) {
    return mirror::SetUpExtendedCapture(displays, width, height);
  };
  mirror::MirrorSession& stream = mirror::DefaultMirrorSession({&audio, &displays});
  hooks.handshake = [&stream](CastDevice device) { return stream.connectRaop(device); };
  hooks.send_teardown = [&stream](const CastDevice& device) { stream.SendTeardown(device); };
  hooks.start_event_server = [] { push::DefaultEventPortServer().Start(); };
  return hooks;
}
}  // namespace

CastSession& DefaultSession() {
  // Function-local statics are built on first use. Audio and displays are declared before the
  // session, so they are destroyed after it.
  static const std::unique_ptr<platform::AudioEndpoints> audio = platform::MakePulseAudioEndpoints();
  static const std::unique_ptr<platform::Displays> displays = platform::MakeRandrDisplays();
  static CastSession session(Session(), SessionDevice(),
                             SessionPlatform{audio.get(), displays.get(),
                                             [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }},
                             DefaultHooks(*audio, *displays));
  return session;
}

}  // namespace tarnels

// Exports Start with C linkage over the one process-wide session; the first call of either export
// builds that session.
extern "C" TARNELS_API int startVantrel(char mode, const char* ip, const char* raopPort, const char* airplayPort) {
  return tarnels::DefaultSession().Start(mode, ip, raopPort, airplayPort);
}

extern "C" TARNELS_API int stopVantrel(void) { return tarnels::DefaultSession().Stop(); }
