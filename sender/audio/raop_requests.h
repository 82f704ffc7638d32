// Texts of the RAOP audio dialogue on the RTSP control connection, and the
// parse of the audio SETUP answer. Pure functions: no sockets, no state.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sender/core/sound_format.h"

namespace tarnels::audio {

// Identity of the receiver and of this sender that every request carries.
struct RaopPeer {
  std::string ip;            // receiver address, dotted text
  std::string client_name;   // X-Apple-Client-Name and the SDP "i=" line
  std::string device_id;     // written after "X-Apple-Device-ID: 0x"
};

std::string BuildAnnounceSdp(const RaopPeer& peer);
std::string BuildAnnounce(const RaopPeer& peer);  // always CSeq 0
// Announces the format the opened sound input delivers.
std::string BuildAudioSetup(const RaopPeer& peer, int cseq, const SoundFormat& format);
std::string BuildVideoSetup(const RaopPeer& peer, int cseq);
std::string BuildRecord(const RaopPeer& peer, int cseq);
std::string BuildVolumeQuery(const RaopPeer& peer, int cseq);
// Initial volume of a session: only the integer part of the stored volume counts.
std::string BuildInitialVolume(const RaopPeer& peer, int cseq, float stored_volume);
// Volume change of setVolume: the value as "%f", cut to 15 characters.
std::string BuildVolumeChange(const RaopPeer& peer, int cseq, float volume);
std::string BuildKeepAlive(std::string_view device_id, int cseq);
std::string BuildTeardown(const RaopPeer& peer, int cseq);

// Bodies of the two volume requests (exposed for tests).
std::string InitialVolumeBody(float stored_volume);
std::string VolumeChangeBody(float volume);

// The audio data port named by a SETUP answer: the decimal number right after
// "server_port=". nullopt when the answer names none (no "server_port=", no
// digits, or a value outside 1..65535).
std::optional<int> ParseAudioServerPort(std::string_view answer);

// What the audio SETUP answer says about ports.
struct AudioSetupAnswer {
  std::optional<int> audio_port;  // the usable number after "server_port="
  // ";event_port=" without any "server_port=": no audio port named, and no
  // failure either.
  bool event_port_only = false;
};
AudioSetupAnswer ParseAudioSetupAnswer(std::string_view answer);

}  // namespace tarnels::audio
