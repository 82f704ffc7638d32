// The reference receiver's mirroring side.
//
// Listens on three ports: the RTSP control port (the RAOP port: "GET /stream",
// "GET /info", and every other RTSP request, which goes to control_handler so
// the audio side can answer it), the AirPlay port (held open, nothing is
// expected on it) and the mirroring port ("GET /stream.xml", "POST /stream",
// then the packet stream). The packet stream is read strictly: every header
// field is checked, the payloads are parsed with bounds, the units are
// rebuilt into Annex B H.264 (written to mirror.h264 under out_dir) and
// decoded with FFmpeg.
//
// Threads: one accept thread per port and one thread per connection, all
// owned here and ended by Stop() (which shuts the sockets down to wake them).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

struct AVFrame;

namespace receiver::mirror {

struct MirrorFaults {
  int refuse = 0;           // 453 or 461: refuse "GET /stream" with that status
  int drop_after = 0;       // close the mirroring connection after this many packets (0: never)
  bool stall = false;       // never answer "GET /stream"
  bool malformed = false;   // answer "GET /stream" and "GET /info" with broken texts
};

struct MirrorReceiverOptions {
  std::string bind_address = "127.0.0.1";
  uint16_t raop_port = 0;     // 0: any free port
  uint16_t airplay_port = 0;
  uint16_t mirror_port = 0;
  bool name_mirror_port = true;  // name the mirroring port in the "GET /stream" answer
  int width = 1920;              // picture size given in "GET /info" and "GET /stream.xml"
  int height = 1080;
  MirrorFaults faults;
  std::filesystem::path out_dir;  // empty: no files
  // Answers RTSP requests on the control port other than "GET /stream" and
  // "GET /info" (the audio side). nullopt: the default "RTSP/1.0 200 OK" with
  // the request's CSeq; a SETUP is then given the port of a UDP socket that
  // takes the sender's RTP and drops it, so a sender with sound keeps casting.
  // The head is the request up to its blank line.
  std::function<std::optional<std::string>(const std::string& head, const std::string& body)> control_handler;
  // Called on the mirroring connection's thread with every decoded picture.
  std::function<void(const AVFrame& frame)> on_frame;
  // Called with the head of "GET /stream" before it is answered (a receiver
  // that reaches the sender's event port at once, for example).
  std::function<void(const std::string& head)> on_stream_request;
  // A sender's mirroring session: started once its stream is described
  // ("POST /stream"), ended when that connection ends for any reason. Called
  // on the mirroring connection's thread, each once per session, with the
  // session's number (1, 2, ... in the order they started).
  std::function<void(int session)> on_session_started;
  std::function<void(int session)> on_session_ended;
};

class MirrorReceiver {
 public:
  explicit MirrorReceiver(MirrorReceiverOptions options);
  ~MirrorReceiver();
  MirrorReceiver(const MirrorReceiver&) = delete;
  MirrorReceiver& operator=(const MirrorReceiver&) = delete;

  bool Start();  // false when a port cannot be bound
  void Stop();

  uint16_t raop_port() const { return raop_port_; }
  uint16_t airplay_port() const { return airplay_port_; }
  uint16_t mirror_port() const { return mirror_port_; }

  // Requests seen on the three ports, in arrival order, and the mirroring
  // stream's findings. Also writes the last frame's PNG when out_dir is set.
  nlohmann::json Requests() const;
  nlohmann::json Summary() const;

  int video_packets() const;
  // When the first video data packet of the current stream came; nullopt before.
  std::optional<std::chrono::steady_clock::time_point> FirstVideoArrival() const;
  int stream_connections_ended() const;
  // Waits (bounded) until condition holds; re-checked whenever something arrives.
  // False at once when Stop() has begun.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

 private:
  struct Listener;
  struct Stream;
  bool Listen(const char* name, uint16_t wanted, platform::UniqueFd& fd, uint16_t& bound);
  void AcceptLoop(int listen_fd, const std::string& port_name);
  void Serve(platform::UniqueFd connection, const std::string& port_name);
  void ServeControl(int fd);
  void ServeAirPlay(int fd);
  void ServeMirror(int fd);
  void NoteRequest(const std::string& port_name, const std::string& head, const std::string& body);
  void Changed();

  MirrorReceiverOptions options_;
  platform::UniqueFd raop_listener_, airplay_listener_, mirror_listener_;
  platform::UniqueFd rtp_sink_;  // default SETUP answer's server_port
  uint16_t rtp_sink_port_ = 0;
  uint16_t raop_port_ = 0, airplay_port_ = 0, mirror_port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  nlohmann::json requests_ = nlohmann::json::array();
  std::map<std::string, int> connections_;
  std::set<int> open_fds_;
  std::unique_ptr<Stream> stream_;  // findings of the mirroring stream
  int streams_ended_ = 0;
  int sessions_started_ = 0;
  bool stopping_ = false;
  std::list<std::jthread> threads_;
};

}  // namespace receiver::mirror
