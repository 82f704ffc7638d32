/*
 * Sends RTSP requests over one control socket and reads their answers, with CSeq numbers drawn
 * from a single library-wide counter. Transact builds and sends each request under the
 * connection's mutex, so numbering and send order agree. Close can interrupt a blocked receive. A
 * process-wide current connection is held behind its own mutex.
 */
#include "sender/audio/rtsp_control.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

namespace tarnels::audio {

int CSeqCounter::Next() {
  std::lock_guard lock(mutex_);
  return ++value_;
}

int CSeqCounter::NextKeepAlive() {
  std::lock_guard lock(mutex_);
  // Keep-alive numbering wraps: 999 becomes 1000 and is reset to 0.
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

CSeqCounter& LibraryCSeq() {
  static CSeqCounter counter;
  return counter;
}

RtspControl::RtspControl(platform::UniqueFd socket, std::chrono::milliseconds receive_timeout)
    : socket_(std::move(socket)) {
  if (!socket_) return;
  timeval timeout{};
  // For example, 2500 ms gives 2 s and 500000 µs; a receive that waits this long fails, and
  // Transact returns no answer.
  timeout.tv_sec = static_cast<time_t>(receive_timeout.count() / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((receive_timeout.count() % 1000) * 1000);
  ::setsockopt(socket_.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  raw_fd_ = socket_.get();
  open_ = true;
}

RtspControl::~RtspControl() { Close(); }

RtspControl::Result RtspControl::Transact(const std::function<std::string(CSeqCounter&)>& build,
                                          bool read_answer) {
  std::lock_guard lock(mutex_);
  const std::string request = build(LibraryCSeq());
  Result result;
  if (!open_) return result;
  size_t offset = 0;
  // The loop continues over partial sends and retries on EINTR. MSG_NOSIGNAL makes a closed peer
  // give an error instead of a signal.
  while (offset < request.size()) {
    const ssize_t sent = ::send(socket_.get(), request.data() + offset, request.size() - offset, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      result.send_result = -1;
      return result;
    }
    offset += static_cast<size_t>(sent);
  }
  result.sent = true;
  result.send_result = static_cast<long>(offset);
  if (!read_answer) return result;
  char buffer[kReceiveBytes];
  ssize_t received = -1;
  do {
    received = ::recv(socket_.get(), buffer, sizeof buffer, 0);
  } while (received < 0 && errno == EINTR);
  // Only one receive is made, so an answer longer than the buffer or split across segments arrives
  // in part.
  if (received > 0) result.answer.emplace(buffer, static_cast<size_t>(received));
  return result;
}

void RtspControl::Close() {
  // shutdown first, without the lock: it wakes a receive that holds the lock.
  if (const int fd = raw_fd_.exchange(-1); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  std::lock_guard lock(mutex_);
  open_ = false;
  socket_.reset();
}

namespace {
std::mutex g_current_mutex;
std::shared_ptr<RtspControl> g_current;
}  // namespace

// Returns a shared copy, so the connection stays alive for the caller even if another one is set
// meanwhile.
std::shared_ptr<RtspControl> CurrentControl() {
  std::lock_guard lock(g_current_mutex);
  return g_current;
}

void SetCurrentControl(std::shared_ptr<RtspControl> control) {
  std::lock_guard lock(g_current_mutex);
  g_current = std::move(control);
}

}  // namespace tarnels::audio
