// Texts of the Quenta protocol: the requests the sender builds and the meaning
// of a receiver message.
//
// Everything here is a pure function over text, so it is unit-tested and
// fuzzed without sockets.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnels::push {

// Longest request that fits the send buffer of the media connection
// (2048 bytes including the terminating zero).
inline constexpr std::size_t kMaxRequestBytes = 2047;

// Largest receiver message kept whole; a peer that sends more without ending
// its header block has its text examined as it stands.
inline constexpr std::size_t kMaxMessageBytes = 16384;

// "POST /reverse" that opens the reverse event channel.
std::string BuildReverseRequest(std::string_view session_id);

// The answer to a receiver heartbeat.
std::string BuildHeartbeatReply(std::string_view session_id);

// "POST /play" or "POST /music_play" (chosen by IsAudioUrl) handing url to the receiver.
std::string BuildPushRequest(std::string_view session_id, std::string_view url_id, std::string_view url);

// "POST /stop".
std::string BuildStopRequest(std::string_view session_id);

// True when url ends with one of the audio extensions (case-sensitive).
bool IsAudioUrl(std::string_view url);

// Status codes 600-606 whose words occur in text, in the order 602, 603, 604,
// 605, 606, 600, 601; a code appears once however often its words occur.
std::vector<int> PlaybackCodes(std::string_view text);

// True when an event-port message announces a take-over ("POST /occupy").
bool IsOccupyMessage(std::string_view message);

}  // namespace tarnels::push
