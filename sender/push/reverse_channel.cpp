#include "sender/push/reverse_channel.h"

#include <pthread.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "sender/api/log.h"
#include "sender/push/quenta_messages.h"
#include "sender/push/socket_io.h"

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

void ReverseChannel::RequestStop() {
  thread_.request_stop();
  // Wakes a thread blocked in a wait; the descriptor itself closes only after the join.
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

void ReverseChannel::Run(const std::stop_token& stop) {
  pthread_setname_np(pthread_self(), "tarnel-reverse");
  DebugOutput("---[%s][%d]-----reverse event thread begin.", "ProcessQuentaReverse", __LINE__);
  MessageFramer framer;
  std::vector<std::string> messages;
  char chunk[2048];
  framer.Append(initial_bytes_, messages);
  for (const std::string& message : messages) Handle(message);
  while (!stop.stop_requested()) {
    const WaitResult wait = WaitReadable(fd_.get(), kStopCheckInterval);
    if (wait == WaitResult::kTimeout) continue;
    ssize_t count = -1;
    if (wait == WaitResult::kReadable) {
      count = ::recv(fd_.get(), chunk, sizeof chunk, 0);
      if (count < 0 && errno == EINTR) continue;
    }
    if (count <= 0) {
      // The receiver closed the channel: examine what it left and end, rather
      // than spinning on a dead socket.
      if (std::string rest = framer.TakeRemainder(); !rest.empty() && !stop.stop_requested()) Handle(rest);
      DebugOutput("---[%s][%d]-----reverse channel closed.", "ProcessQuentaReverse", __LINE__);
      break;
    }
    messages.clear();
    framer.Append(std::string_view(chunk, static_cast<std::size_t>(count)), messages);
    for (const std::string& message : messages) {
      if (stop.stop_requested()) break;
      Handle(message);
    }
  }
  open_ = false;
  DebugOutput("---[%s][%d]-----reverse event thread end.", "ProcessQuentaReverse", __LINE__);
  finished_ = true;
}

void ReverseChannel::Handle(const std::string& message) {
  DebugOutput("---[%s][%d]-----rrecv=%s", "ProcessQuentaReverse", __LINE__, message.c_str());
  const ReverseMessageMeaning meaning = ClassifyReverseMessage(message, context_.current_url_id());
  if (meaning.heartbeat && !SendAll(fd_.get(), heartbeat_reply_))
    DebugOutput("---[%s][%d]-----heartbeat reply failed, errno=%d", "ProcessQuentaReverse", __LINE__, errno);
  if (meaning.event_for_current_url && context_.reporting()) {
    for (int code : meaning.codes) context_.raise_status(code);
  }
  if (meaning.occupy) DebugOutput("occupy");
}

}  // namespace tarnels::push
