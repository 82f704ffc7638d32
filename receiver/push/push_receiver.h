// The reference receiver's media-push side: answers "POST /play",
// "POST /music_play" and "POST /stop" on its Quenta port, serves the reverse
// event channel ("POST /reverse"), fetches the pushed URL with range requests
// and reports playback states ("loading", "playing", "media_completion",
// "stopped", "error") back over the reverse channel.
//
// It also records what it saw, so tests can check the sender's exact texts,
// and it can send "POST /occupy" to a sender's mirroring event port.
//
// Threads: one accept thread, one per accepted connection, one playback
// thread for the current push, and an optional heartbeat thread. All are
// owned here and ended by Stop() or the destructor.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"
#include "receiver/push/range_fetcher.h"

namespace receiver::push {

struct PushReceiverOptions {
  std::string bind_address = "127.0.0.1";
  uint16_t port = 0;  // 0: any free port
  // Fetch the URL and report "loading", "playing", then "media_completion";
  // when false only "loading" and "playing" are reported.
  bool fetch_media = true;
  bool report_completion = true;
  // Time the media "plays" after it was fetched, before "media_completion" (a stop cuts it short).
  std::chrono::milliseconds play_time{0};
  // Heartbeats sent on every reverse channel at this interval; zero: only by SendHeartbeat.
  std::chrono::milliseconds heartbeat_interval{0};
  FetchOptions fetch;
  // One line per thing seen or done (requests, events, fetch results); may run on any thread.
  std::function<void(const std::string&)> log;
};

struct PlayRequest {
  std::string request_line;  // "POST /play HTTP/1.1" or "POST /music_play HTTP/1.1"
  std::string url;
  std::string url_id;
  std::string session_id;
};

class PushReceiver {
 public:
  explicit PushReceiver(PushReceiverOptions options = {});
  ~PushReceiver();
  PushReceiver(const PushReceiver&) = delete;
  PushReceiver& operator=(const PushReceiver&) = delete;

  // Listens on the Quenta port; false when it cannot be bound.
  bool Start();
  void Stop();
  uint16_t Port() const { return port_; }

  // Sends a playback event naming word and the last push's URL id (or url_id)
  // on every open reverse channel; false when none is open.
  bool SendEvent(std::string_view word);
  bool SendEvent(std::string_view word, std::string_view url_id);
  bool SendHeartbeat();
  // Arbitrary bytes on every open reverse channel (split or joined messages).
  bool SendRaw(std::string_view bytes);
  // Closes the reverse channels (as a receiver that drops them mid-playback).
  void CloseReverseChannels();
  // Closes every connection of the sender (media and reverse).
  void CloseAllConnections();

  // What was seen, in arrival order: every request on the Quenta port.
  std::vector<std::string> Requests() const;
  // Every message the sender wrote on reverse channels (its heartbeat replies).
  std::vector<std::string> ReverseReplies() const;
  std::vector<std::string> EventsSent() const;  // the playback words sent
  std::optional<PlayRequest> LastPlay() const;
  std::size_t ConnectionsAccepted() const;
  std::size_t OpenReverseChannels() const;
  // Outcome of the last finished fetch.
  std::optional<FetchResult> LastFetch() const;

  // Waits (bounded) until condition holds; checked whenever something is seen.
  bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

  // Connects to a sender's mirroring event port and sends "POST /occupy".
  // The connection stays open while the returned owner lives.
  static platform::UniqueFd SendOccupy(const std::string& host, uint16_t port);

 private:
  struct Link;
  void AcceptLoop(const std::stop_token& stop);
  void Serve(const std::shared_ptr<Link>& link, const std::stop_token& stop);
  void HandleRequest(const std::shared_ptr<Link>& link, const std::string& message);
  void BeginPlayback(PlayRequest play);
  void EndPlayback();
  void Playback(const PlayRequest& play, const std::stop_token& stop);
  bool SendToReverse(std::string_view bytes);
  void Note(const std::string& line);

  PushReceiverOptions options_;
  platform::UniqueFd listener_;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> requests_;
  std::vector<std::string> reverse_replies_;
  std::vector<std::string> events_sent_;
  std::optional<PlayRequest> last_play_;
  std::optional<FetchResult> last_fetch_;
  std::size_t connections_accepted_ = 0;
  std::list<std::shared_ptr<Link>> links_;

  std::mutex playback_mutex_;  // serialises starting and ending the playback thread
  std::jthread playback_;
  std::condition_variable_any playback_wait_;
  std::mutex playback_wait_mutex_;

  std::list<std::jthread> connection_threads_;  // guarded by mutex_
  std::jthread heartbeat_;
  std::jthread accept_;
};

}  // namespace receiver::push
