#include "sender/push/reverse_channel.h"

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "platform/tcp.h"
#include "sender/core/log.h"
#include "sender/core/socket_io.h"
#include "sender/push/event_scanner.h"

namespace tarnels::push {
namespace {
// How often the thread looks at its stop request while the receiver is quiet.
constexpr auto kStopCheckInterval = std::chrono::milliseconds(200);
}  // namespace

ReverseChannel::ReverseChannel(platform::UniqueFd fd, const std::string& session_id, ReverseChannelContext context,
                               std::string initial_bytes)
    : fd_(std::move(fd)),
      heartbeat_reply_(BuildHeartbeatReply(session_id)),
      context_(std::move(context)),
      initial_bytes_(std::move(initial_bytes)),
      thread_([this](const std::stop_token& stop) { Run(stop); }) {}

ReverseChannel::~ReverseChannel() {
  RequestStop();
  if (thread_.joinable()) thread_.join();
}

bool ReverseChannel::Open() const {
  if (!open_) return false;
  // The receiver's close is on the socket before the thread gets to it.
  pollfd hang_up{fd_.get(), POLLRDHUP, 0};
  return !(::poll(&hang_up, 1, 0) > 0 && (hang_up.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0);
}

void ReverseChannel::RequestStop() {
  thread_.request_stop();
  // Wakes a thread blocked in a wait; the descriptor itself closes only after the join.
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

void ReverseChannel::Run(const std::stop_token& stop) {
  pthread_setname_np(pthread_self(), "tarnel-reverse");
  LogAt("ProcessQuentaReverse", __LINE__, "-----reverse event thread begin.");
  EventScanner scanner;
  char chunk[2048];
  if (!initial_bytes_.empty()) Handle(scanner, initial_bytes_);
  while (!stop.stop_requested()) {
    const WaitResult wait = WaitReadable(fd_.get(), kStopCheckInterval);
    if (wait == WaitResult::kTimeout) continue;
    ssize_t count = -1;
    if (wait == WaitResult::kReadable) {
      count = ::recv(fd_.get(), chunk, sizeof chunk, 0);
      if (count < 0 && errno == EINTR) continue;
    }
    if (count <= 0) {
      // The receiver closed the channel: end rather than spin on a dead socket.
      LogAt("ProcessQuentaReverse", __LINE__, "-----reverse channel closed.");
      break;
    }
    Handle(scanner, std::string_view(chunk, static_cast<std::size_t>(count)));
  }
  open_ = false;
  LogAt("ProcessQuentaReverse", __LINE__, "-----reverse event thread end.");
  finished_ = true;
}

void ReverseChannel::Handle(EventScanner& scanner, std::string_view received) {
  LogAt("ProcessQuentaReverse", __LINE__, "-----rrecv=%.*s", static_cast<int>(received.size()), received.data());
  const EventScanner::Findings found = scanner.Append(received, context_.current_url_id());
  for (int i = 0; i < found.heartbeats; ++i) {
    if (!platform::SendAll(fd_.get(), heartbeat_reply_))
      LogAt("ProcessQuentaReverse", __LINE__, "-----heartbeat reply failed, errno=%d", errno);
  }
  if (context_.reporting()) {
    for (const int code : found.codes) context_.raise_status(code);
  }
  for (int i = 0; i < found.occupy_words; ++i) Log("occupy");
}

}  // namespace tarnels::push
