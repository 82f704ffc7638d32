// The RTSP control connection to the receiver and the library's CSeq counter.
//
// The mirroring handshake opens the connection; the audio session, its
// keep-alive thread, volume requests and the TEARDOWN of stopVantrel then
// write to it from different threads. One mutex guards the socket and the
// counter, so requests never interleave on the wire and every request's CSeq
// is taken and sent in one step.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/unique_fd.h"
#include "sender/api/tarnels.h"

namespace tarnels::mirror {

enum class CSeqRule {
  kNone,       // the request carries no counter value (or a fixed one): counter untouched
  kAdvance,    // add 1 and send the new value
  kKeepAlive,  // add 1; 1000 becomes 0
};

class ControlConnection {
 public:
  // Takes over fd as the connection, closing any earlier one. Returns a
  // generation number that CloseIf uses to close only this connection.
  uint64_t Attach(platform::UniqueFd fd);
  bool IsOpen() const;

  // Advances the counter by rule, builds the request with its value and
  // sends all of it; when answer is given, then reads one whole answer.
  // False when there is no connection or the send failed (the counter has
  // advanced all the same).
  bool Send(CSeqRule rule, const std::function<std::string(int cseq)>& build, std::string* answer = nullptr,
            std::chrono::milliseconds answer_timeout = std::chrono::milliseconds(5000));

  void Close();
  // Closes the connection only while it is still the one of that generation.
  void CloseIf(uint64_t generation);

  int cseq() const;

 private:
  mutable std::mutex mutex_;
  platform::UniqueFd fd_;
  uint64_t generation_ = 0;
  int cseq_ = 0;
};

// The library's one control connection and counter.
ControlConnection& Control();

// "TEARDOWN rtsp://IP/41 RTSP/1.0" with its CSeq, device identifier and user agent.
std::string TeardownRequest(const std::string& ip, int cseq, const std::string& device_id);

// The TEARDOWN of stopVantrel: advances the counter, sends, reads no answer,
// logs the send's result and closes the connection.
void SendTeardown(ControlConnection& control, const CastDevice& device);

}  // namespace tarnels::mirror
