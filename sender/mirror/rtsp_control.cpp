/*
 * Implements the control connection with one mutex around the socket, the counter and the
 * generation. Send advances the counter by its rule, builds the request from the new value, sends
 * it and optionally reads the answer, all on one lock. Attach returns a rising generation, so a
 * closer holding an older one cannot shut a newer connection. SendTeardown sends a TEARDOWN
 * through the given connection and then always closes it.
 */
#include "sender/mirror/rtsp_control.h"

#include "sender/api/cast_device.h"
#include "sender/api/config.h"
#include "sender/api/log.h"
#include "sender/mirror/socket_io.h"

namespace tarnels::mirror {

uint64_t ControlConnection::Attach(platform::UniqueFd fd) {
  std::lock_guard lock(mutex_);
  fd_ = std::move(fd);
  return ++generation_;
}

bool ControlConnection::IsOpen() const {
  std::lock_guard lock(mutex_);
  return static_cast<bool>(fd_);
}

bool ControlConnection::Send(CSeqRule rule, const std::function<std::string(int cseq)>& build, std::string* answer,
                             std::chrono::milliseconds answer_timeout) {
  std::lock_guard lock(mutex_);
  switch (rule) {
    case CSeqRule::kNone: break;
    case CSeqRule::kAdvance: ++cseq_; break;
    // Keeps the value in 0..999: 998 becomes 999, and 999 becomes 0.
    case CSeqRule::kKeepAlive: cseq_ = cseq_ + 1 >= 1000 ? 0 : cseq_ + 1; break;
  }
  // build runs under the lock, so it must not call back into this connection, or it deadlocks.
  const std::string request = build(cseq_);
  if (!fd_ || !SendAll(fd_.get(), request)) return false;
  // The answer is read on the same lock, so no other thread's request can come between this
  // request and its answer.
  if (answer != nullptr) *answer = ReadAnswer(fd_.get(), answer_timeout);
  return true;
}

void ControlConnection::Close() {
  std::lock_guard lock(mutex_);
  fd_.reset();
}

void ControlConnection::CloseIf(uint64_t generation) {
  std::lock_guard lock(mutex_);
  // If Attach returned 3 and a later Attach returned 4, CloseIf(3) leaves connection 4 open.
  if (generation == generation_) fd_.reset();
}

int ControlConnection::cseq() const {
  std::lock_guard lock(mutex_);
  return cseq_;
}

ControlConnection& Control() {
  static ControlConnection control;
  return control;
}

std::string TeardownRequest(const std::string& ip, int cseq, const std::string& device_id) {
  return "TEARDOWN rtsp://" + ip + "/41 RTSP/1.0\r\n" + "CSeq: " + DecimalText(cseq) + "\r\n" +
         "X-Apple-Device-ID: 0x" + device_id + "\r\n" + "User-Agent: AirParrot /1.1\r\n" + "\r\n";
}

void SendTeardown(ControlConnection& control, const CastDevice& device) {
  const std::string ip = FieldText(device.ip);
  const std::string device_id = FieldText(device.deviceId);
  size_t length = 0;
  // length is captured so the log shows the bytes sent, or -1 when the send failed.
  const bool sent = control.Send(CSeqRule::kAdvance, [&](int cseq) {
    std::string request = TeardownRequest(ip, cseq, device_id);
    length = request.size();
    return request;
  });
  DebugOutput("-----------------------[%s][%d]-------------TEARDOWN----isend=%d.", "stopVantrel", __LINE__,
              sent ? static_cast<int>(length) : -1);
  control.Close();
  DebugOutput("------------stopVantrel...TEARDOWN end");
}

}  // namespace tarnels::mirror
