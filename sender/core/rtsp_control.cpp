/*
 * Implements the counter and the shared control connection. A request that reads no answer is
 * counted as owing one, and the next reading request first reads and drops that many answers
 * before its own. Received chunks go through the framer into a queue, so extra answers from one
 * receive wait for later readers.
 */
#include "sender/core/rtsp_control.h"

#include <sys/socket.h>

#include <cerrno>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/tcp.h"
#include "sender/core/socket_io.h"

namespace tarnels {

int CSeqCounter::Next() {
  std::lock_guard lock(mutex_);
  return ++value_;
}

int CSeqCounter::NextKeepAlive() {
  std::lock_guard lock(mutex_);
  // From 999 the next keep-alive value is 0, not 1000.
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
  // An empty socket leaves open_ false and raw_fd_ at -1, so the connection reports closed and
  // sends nothing.
  if (!socket_) return;
  raw_fd_ = socket_.get();
  open_ = true;
}

RtspControl::~RtspControl() { Close(); }

RtspControl::Result RtspControl::Transact(const std::function<std::string(CSeqCounter&)>& build, bool read_answer) {
  std::unique_lock read_lock(read_mutex_, std::defer_lock);
  if (read_answer) read_lock.lock();  // before sending, so answers are read in the order they are due
  Result result;
  size_t skip = 0;
  {
    std::lock_guard send_lock(send_mutex_);
    const std::string request = build(cseq_);
    // The request is built before the open check, so a closed connection still advances the
    // counter.
    if (!open_) return result;
    if (!request.empty()) {
      if (!platform::SendAll(socket_.get(), request)) return result;
      result.sent = true;
      result.send_result = static_cast<long>(request.size());
      if (read_answer) {
        // This reader takes over the pending answers: after two volume requests skip is 2 and the
        // count drops to 0.
        skip = std::exchange(unread_answers_, 0);
      } else {
        ++unread_answers_;
      }
    }
  }
  if (!read_answer) return result;
  // One deadline covers the skipped answers and this request's own.
  const auto deadline = std::chrono::steady_clock::now() + answer_timeout_;
  for (; skip > 0; --skip) {
    if (ReadNextAnswer(deadline).empty()) return result;  // they did not come: neither will ours in time
  }
  result.answer = ReadNextAnswer(deadline);
  return result;
}

std::string RtspControl::ReadNextAnswer(std::chrono::steady_clock::time_point deadline) {
  char chunk[4096];
  while (framed_.empty()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // After Close, open_ is false and the loop stops before using the reset descriptor.
    if (left.count() <= 0 || !open_) return {};
    if (WaitReadable(socket_.get(), left) != WaitResult::kReadable) return {};
    const ssize_t got = ::recv(socket_.get(), chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Closed: what arrived of an answer is the answer.
      if (std::string rest = framer_.TakeRemainder(); !rest.empty()) return rest;
      return {};
    }
    // One receive may complete several answers; all are queued in order for later calls.
    std::vector<std::string> answers;
    framer_.Append(std::string_view(chunk, static_cast<size_t>(got)), answers);
    framed_.insert(framed_.end(), std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
  }
  std::string answer = std::move(framed_.front());
  framed_.pop_front();
  return answer;
}

void RtspControl::Close() {
  // shutdown first, without the locks: it wakes a receive that holds the read lock.
  if (const int fd = raw_fd_.exchange(-1); fd >= 0) ::shutdown(fd, SHUT_RDWR);
  // The locks, taken in the documented order, wait out any send or read in progress before the
  // descriptor is reset.
  std::scoped_lock locks(read_mutex_, send_mutex_);
  open_ = false;
  socket_.reset();
}

}  // namespace tarnels
