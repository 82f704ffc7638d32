// The RTSP control connection to the receiver's RAOP port, shared by the
// mirroring handshake, the audio handshake, the keep-alive thread, the volume
// requests and the stop's TEARDOWN, together with the CSeq counter that the
// engine keeps for its whole life.
//
// Every request and the receive of its answer run under one lock, so two
// threads never interleave their requests on the connection, and the CSeq
// each request carries is taken under that same lock: CSeq values appear on
// the wire in the order they were counted.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/unique_fd.h"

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

  // Under the connection lock: builds the request with the engine's counter
  // (so its CSeq is taken in wire order), sends it whole, and when
  // read_answer is set reads one answer (headers and Content-Length body,
  // bounded in size and time). An empty request sends nothing.
  Result Transact(const std::function<std::string(CSeqCounter&)>& build, bool read_answer);

  // Shuts the connection down (waking a receive in progress) and closes it.
  // Later transactions fail without touching any descriptor.
  void Close();
  bool IsOpen() const { return open_.load(); }

 private:
  std::mutex mutex_;
  CSeqCounter& cseq_;
  platform::UniqueFd socket_;
  std::chrono::milliseconds answer_timeout_;
  std::atomic<int> raw_fd_{-1};
  std::atomic<bool> open_{false};
};

}  // namespace tarnels
