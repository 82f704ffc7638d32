// The RTSP control connection to the receiver's RAOP port, shared by the
// mirroring handshake, the audio handshake, the keep-alive thread, the volume
// requests and the stop's TEARDOWN, together with the CSeq counter that the
// engine keeps for its whole life.
//
// Requests go out whole under the send lock, which also takes each request's
// CSeq, so two threads never interleave their requests and CSeq values appear
// on the wire in the order they were counted. A request whose answer is read
// (the handshake, keep-alive) then waits for its answer under the read lock
// only: requests that read no answer (volume, TEARDOWN) go out at once even
// while another one waits. The receiver answers in order; the answers of
// requests nobody reads are skipped by the next reader.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/unique_fd.h"
#include "sender/core/socket_io.h"

namespace tarnels {

// The RTSP sequence counter: one per engine, never reset between sessions.
class CSeqCounter {
 public:
  // Handshake, volume and TEARDOWN requests: add 1 and return the new value.
  int Next();
  // Keep-alive cycle: add 1; the value 1000 becomes 0.
  int NextKeepAlive();
  int Current() const;
  void Reset(int value);  // tests only

 private:
  mutable std::mutex mutex_;
  int value_ = 0;
};

class RtspControl {
 public:
  static constexpr std::chrono::milliseconds kDefaultAnswerTimeout{5000};

  // Takes a connected stream socket (an empty one gives a connection whose
  // sends fail). Answers are waited for at most answer_timeout, so a receiver
  // that never answers cannot hold a session thread for ever.
  RtspControl(platform::UniqueFd socket, CSeqCounter& cseq,
              std::chrono::milliseconds answer_timeout = kDefaultAnswerTimeout);
  ~RtspControl();
  RtspControl(const RtspControl&) = delete;
  RtspControl& operator=(const RtspControl&) = delete;

  struct Result {
    bool sent = false;      // the whole request went out
    long send_result = -1;  // bytes sent, or -1
    std::string answer;     // the answer read (empty: none, time-out or closed)
  };

  // Builds the request with the engine's counter (so its CSeq is taken in
  // wire order) and sends it whole; when read_answer is set, reads its answer
  // (headers and Content-Length body, bounded in size and time). An empty
  // request sends nothing.
  Result Transact(const std::function<std::string(CSeqCounter&)>& build, bool read_answer);

  // Shuts the connection down (waking a receive in progress) and closes it.
  // Later transactions fail without touching any descriptor.
  void Close();
  // False from the moment Close begins.
  bool IsOpen() const { return raw_fd_.load() >= 0; }

 private:
  // The next answer on the connection; empty after the time-out or when the
  // connection closed. Called under read_mutex_.
  std::string ReadNextAnswer(std::chrono::steady_clock::time_point deadline);

  // Lock order: read_mutex_, then send_mutex_.
  std::mutex read_mutex_;  // one reader of answers at a time
  std::mutex send_mutex_;  // one request on the wire at a time
  CSeqCounter& cseq_;
  platform::UniqueFd socket_;  // closed only with both locks held
  std::chrono::milliseconds answer_timeout_;
  std::atomic<int> raw_fd_{-1};
  std::atomic<bool> open_{false};
  size_t unread_answers_ = 0;       // answers still due to requests that read none; guarded by send_mutex_
  MessageFramer framer_;            // guarded by read_mutex_
  std::deque<std::string> framed_;  // answers received, not yet taken; guarded by read_mutex_
};

}  // namespace tarnels
