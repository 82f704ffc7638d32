#include "sender/core/rtsp_control.h"

#include <sys/socket.h>

#include <cerrno>

#include "platform/tcp.h"
#include "sender/core/socket_io.h"

namespace tarnels {

int CSeqCounter::Next() {
  std::lock_guard lock(mutex_);
  return ++value_;
}

int CSeqCounter::NextKeepAlive() {
  std::lock_guard lock(mutex_);
  if (++value_ == 1000) value_ = 0;
  return value_;
}

int CSeqCounter::Current() const {
  std::lock_guard lock(mutex_);
  return value_;
}

void CSeqCounter::Reset(int value) {
  std::lock_guard lock(mutex_);
  value_ = value;
}

RtspControl::RtspControl(platform::UniqueFd socket, CSeqCounter& cseq, std::chrono::milliseconds answer_timeout)
    : cseq_(cseq), socket_(std::move(socket)), answer_timeout_(answer_timeout) {
  if (!socket_) return;
  raw_fd_ = socket_.get();
  open_ = true;
}

RtspControl::~RtspControl() { Close(); }

RtspControl::Result RtspControl::Transact(const std::function<std::string(CSeqCounter&)>& build, bool read_answer) {
  std::lock_guard lock(mutex_);
  const std::string request = build(cseq_);
  Result result;
  if (!open_) return result;
  if (!request.empty()) {
    if (!platform::SendAll(socket_.get(), request)) return result;
    result.sent = true;
    result.send_result = static_cast<long>(request.size());
  }
  if (read_answer) result.answer = ReadAnswer(socket_.get(), answer_timeout_).text;
  return result;
}

void RtspControl::Close() {
  // shutdown first, without the lock: it wakes a receive that holds the lock.
  if (const int fd = raw_fd_.exchange(-1); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  std::lock_guard lock(mutex_);
  open_ = false;
  socket_.reset();
}

}  // namespace tarnels
