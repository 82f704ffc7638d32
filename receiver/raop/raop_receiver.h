// The reference receiver's RAOP audio side.
//
// Answers the RTSP audio dialogue (ANNOUNCE, SETUP, RECORD, SET_PARAMETER,
// GET_PARAMETER, OPTIONS, TEARDOWN) on a control connection it is handed or
// accepts itself, receives the RTP packets on its UDP port, decodes the
// AAC-ELD access units with FFmpeg's native "aac" decoder (given the stream's
// AudioSpecificConfig), and keeps what a test or a demo wants to know: the
// requests in order, packet count and rate, sequence and timestamp breaks,
// and the decoded sound (optionally written as a WAV file).
//
// Threads: one RTP thread (from Start to Stop), one accept thread with
// Listen, and one thread per served connection; Stop ends and joins them all.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace receiver::raop {

// --- Pure parsers (peer input, bounded) ---

struct RtpPacket {
  uint8_t payload_type = 0;
  bool marker = false;
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  std::span<const uint8_t> payload;
};
// RTP version 2 packet with its CSRC list and extension skipped; nullopt when
// shorter than its header or not version 2.
std::optional<RtpPacket> ParseRtp(std::span<const uint8_t> datagram);

struct RtspRequest {
  std::string method;
  std::string uri;
  std::optional<int> cseq;
  std::string body;
  std::string text;  // the whole request as received
};
inline constexpr size_t kMaxRequestBytes = size_t{64} * 1024;
// Length of the first complete request (headers + Content-Length body) in
// buffer, nullopt while incomplete. A Content-Length above the limit counts
// as the limit, so a lying peer cannot make the reader wait for ever.
std::optional<size_t> CompleteRequestLength(std::string_view buffer);
std::optional<RtspRequest> ParseRequest(std::string_view text);

// --- The receiver ---

struct RaopStats {
  uint64_t packets = 0;
  uint64_t sequence_breaks = 0;   // a packet whose sequence is not the previous + 1
  uint64_t timestamp_breaks = 0;  // a packet whose timestamp is not the previous + 480
  uint64_t wrong_payload_type = 0;
  uint64_t decode_errors = 0;
  uint16_t first_sequence = 0, last_sequence = 0;
  uint32_t first_timestamp = 0, last_timestamp = 0;
  double seconds = 0;             // between the first and the last packet
  double packets_per_second = 0;  // (packets - 1) / seconds
  uint64_t decoded_frames = 0;    // stereo sample frames decoded
  bool teardown_seen = false;
  // Packets that reached the UDP socket after TEARDOWN had been read (by
  // their kernel arrival stamps, so a packet still queued when TEARDOWN was
  // read is not counted).
  uint64_t packets_after_teardown = 0;
};

class RaopReceiver {
 public:
  struct Options {
    std::string bind_ip = "127.0.0.1";
    bool announce_ports = true;           // false: SETUP answers name no server_port (sender raises 502)
    std::filesystem::path wav_path;       // empty: keep the sound in memory only
    std::chrono::seconds max_sound{300};  // decoded sound kept at most this long
    // Called on the RTP thread with each packet's decoded sound (interleaved stereo).
    std::function<void(std::span<const float> sound)> on_sound;
    // Called on the control connection's thread with each volume the sender sets.
    std::function<void(float decibels)> on_volume;
  };
  explicit RaopReceiver(Options options);
  ~RaopReceiver();
  RaopReceiver(const RaopReceiver&) = delete;
  RaopReceiver& operator=(const RaopReceiver&) = delete;

  // Binds the UDP port and starts the RTP thread; false on failure.
  bool Start();
  int audio_port() const { return audio_port_; }

  // Whether this side answers the request's method.
  static bool Handles(std::string_view method);
  // The answer to one request (records it).
  std::string Answer(const RtspRequest& request);

  // Serves a control connection on its own thread until the peer closes it
  // or Stop is called. Requests of other methods get "RTSP/1.0 404 Not Found".
  void Serve(platform::UniqueFd connection);
  // Accepts control connections on ip:port (0 = any free port); returns the port or -1.
  int Listen(int port = 0);

  // Ends every thread; writes the WAV file when asked for.
  void Stop();

  std::vector<RtspRequest> Requests() const;
  RaopStats Stats() const;
  // Decoded sound so far: interleaved stereo float samples.
  std::vector<float> Sound() const;
  std::optional<float> Volume() const;  // last SET_PARAMETER volume
  // When the first RTP packet came (read off the socket); nullopt before.
  std::optional<std::chrono::steady_clock::time_point> FirstPacketArrival() const;

 private:
  class Decoder;
  void ReceiveRtp(const std::stop_token& stop);
  void ServeLoop(const std::stop_token& stop, int fd);
  void OnPacket(const RtpPacket& packet, std::chrono::steady_clock::time_point arrival, const timespec& queued);
  void WriteWav() const;

  Options options_;
  platform::UniqueFd udp_;
  platform::UniqueFd listener_;
  int audio_port_ = -1;
  std::unique_ptr<Decoder> decoder_;

  mutable std::mutex mutex_;
  std::vector<RtspRequest> requests_;
  RaopStats stats_;
  std::chrono::steady_clock::time_point first_arrival_{}, last_arrival_{};
  std::vector<float> sound_;
  std::optional<float> volume_;
  std::optional<timespec> teardown_read_;  // CLOCK_REALTIME, as the socket's arrival stamps
  std::vector<platform::UniqueFd> connections_;

  std::mutex threads_mutex_;
  std::vector<std::jthread> threads_;
  std::atomic<bool> stopped_{false};
};

}  // namespace receiver::raop
