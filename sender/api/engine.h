// The casting engine: the one owner of the library's state, its platform
// adapters and the objects of discovery, casting and media push.
//
// The Engine builds its parts in dependency order (state, adapters, discovery,
// capture, audio, event port, stream session, casting session, media push)
// and its destructor stops them in the reverse order: it ends the session's
// threads (capture, audio, keep-alive, event port, browsing) before the
// objects they use go away, so nothing depends on the order in which the
// process destroys its statics. The exported functions are thin calls into
// the one engine of the process (exports.cpp); tests build engines of their
// own, also from fake adapters.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio_endpoints.h"
#include "platform/displays.h"
#include "platform/window_system.h"
#include "sender/api/cast_session.h"
#include "sender/audio/audio_cast.h"
#include "sender/core/cast_device.h"
#include "sender/core/rtsp_control.h"
#include "sender/core/session_state.h"
#include "sender/core/status.h"
#include "sender/discovery/browser.h"
#include "sender/discovery/receiver_table.h"
#include "sender/discovery/responder.h"
#include "sender/mirror/capture_region.h"
#include "sender/mirror/mirror_session.h"
#include "sender/mirror/screen_capture.h"
#include "sender/push/event_port.h"
#include "sender/push/quenta_client.h"
#include "sender/windows/window_catalogue.h"

namespace tarnels {

// The platform adapters an engine works with.
struct EnginePlatform {
  std::unique_ptr<platform::AudioEndpoints> audio;
  std::unique_ptr<platform::Displays> displays;
  // The window catalogue asks a fresh window system and process inspector each time.
  std::function<std::unique_ptr<platform::WindowSystem>()> window_system;
  std::function<std::unique_ptr<platform::ProcessInspector>()> process_inspector;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Opens the screen and sound capture devices by name.
  mirror::CaptureDeviceOpener open_capture_device = platform::OpenCaptureDevice;
  // Opens the screen's frame source; empty: the screen device of open_capture_device.
  mirror::ScreenSourceOpener open_screen_source = platform::OpenScreenSource;
  // First port the event port tries (and announces until it has bound one).
  int first_event_port = push::kFirstEventPort;
};

// PulseAudio, RandR, X11 windows and /proc, and real sleeps.
EnginePlatform LinuxPlatform();

class Engine {
 public:
  explicit Engine(EnginePlatform platform);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // startVantrel / stopVantrel / addVantrelCallback.
  int StartVantrel(char mode, const char* ip, const char* raop_port, const char* airplay_port);
  int StopVantrel();
  StatusChannel::Callback SetStatusCallback(StatusChannel::Callback callback);

  // Discovery exports.
  bool StartMdnsService();
  void StopMdnsService();
  bool ServiceBrowse();
  int DeviceCount() const;
  bool CopyDevice(int index, CastDevice& device) const;

  // setVolume / getVolume.
  void SetVolume(float volume);
  float Volume() const;

  // startMedia / stopMedia.
  int StartMedia(const char* ip, const char* quenta_port, const char* url);
  int StopMedia();

  // getWindowsAppInfo.
  std::vector<WindowsAppInfo> WindowCatalogue();

  // Inside views for tests.
  SessionState& state() { return state_; }
  PictureSettings& picture() { return picture_; }
  const SessionRecord& record() const { return record_; }
  CSeqCounter& cseq() { return cseq_; }
  audio::AudioCarryOver& audio_carry_over() { return audio_carry_; }
  mirror::ScreenCapture& capture() { return capture_; }
  push::EventPortServer& event_port() { return event_port_; }

 private:
  // The control connection of the current (or last) handshake; null when none.
  std::shared_ptr<RtspControl> Control() const;
  void SetControl(std::shared_ptr<RtspControl> control);
  // The control connection, or one whose sends fail (the counter still advances).
  std::shared_ptr<RtspControl> ControlOrClosed();
  void SendTeardown(const CastDevice& device);
  // Ends what is left of the previous session, then sets up this one's audio
  // encoder and capture.
  int InitEncoders();
  std::function<void()> StartAudio(const CastDevice& device, std::shared_ptr<RtspControl> control);
  mirror::MirrorHooks MirrorHooksOfEngine();
  SessionHooks SessionHooksOfEngine();

  // Declared in the order they are built; each uses only those above it.
  StatusChannel status_;
  SessionState state_;
  PictureSettings picture_;
  SessionRecord record_;
  EnginePlatform platform_;
  CSeqCounter cseq_;
  audio::AudioCarryOver audio_carry_;

  discovery::Responder responder_;
  discovery::ReceiverTable receivers_;
  discovery::Browser browser_;

  mirror::ExtendedScreen extended_screen_;
  mirror::ScreenCapture capture_;
  push::EventPortServer event_port_;
  mirror::MirrorSession mirror_;
  CastSession session_;
  push::QuentaClient quenta_;

  // The audio side of the latest session. Each session has its own, which
  // only its own clean-up stops; the caller's thread (starts and the engine's
  // end) replaces it.
  std::shared_ptr<audio::AudioCast> session_audio_;

  mutable std::mutex control_mutex_;
  std::shared_ptr<RtspControl> control_;  // guarded by control_mutex_
  std::mutex session_mutex_;              // one start or stop at a time
  std::mutex windows_mutex_;              // one window enumeration at a time
};

}  // namespace tarnels
