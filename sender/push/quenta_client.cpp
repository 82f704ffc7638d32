#include "sender/push/quenta_client.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/tcp.h"
#include "sender/core/cast_device.h"
#include "sender/core/log.h"
#include "sender/core/socket_io.h"
#include "sender/core/status.h"
#include "sender/push/guid_text.h"
#include "sender/push/quenta_messages.h"

namespace tarnels::push {
namespace {
// A GUID text is always this long; used to size a request before its URL id exists.
constexpr std::size_t kGuidTextLength = 36;

// Connects within timeout; requests and event answers are small, so they go
// out at once (no Nagle delay). errno_out gets the reason of a failure.
platform::UniqueFd ConnectWithTimeout(const std::string& ip, int port, std::chrono::milliseconds timeout,
                                      int* errno_out) {
  platform::UniqueFd fd = platform::ConnectTcp(ip, port, timeout);
  if (!fd) {
    *errno_out = errno;
    return fd;
  }
  const int one = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

QuentaClient::QuentaClient(QuentaOptions options) : options_(std::move(options)) {
  if (!options_.raise_status) options_.raise_status = [](int) {};
}

QuentaClient::~QuentaClient() {
  std::lock_guard lock(call_mutex_);
  CloseConnection();
  retired_.clear();  // joins every reverse thread
}

std::string QuentaClient::SessionId() const {
  std::lock_guard lock(ids_mutex_);
  return session_id_;
}

std::string QuentaClient::UrlId() const {
  std::lock_guard lock(ids_mutex_);
  return url_id_;
}

void QuentaClient::CloseConnection() {
  // The reverse thread is not joined here: it may be inside a status callback
  // that waits for this caller. It is told to stop and joined once finished.
  std::erase_if(retired_, [](const std::unique_ptr<ReverseChannel>& channel) { return channel->Finished(); });
  if (reverse_) {
    reverse_->RequestStop();
    retired_.push_back(std::move(reverse_));
  }
  media_fd_.reset();
}

int QuentaClient::StartMedia(const char* ip, const char* port, const char* url) {
  if (ip == nullptr || port == nullptr || url == nullptr) {
    LogAt("startMedia", __LINE__, "-----null argument");
    return kMediaBadArgument;
  }
  // A line end inside the URL would end its header line and inject others.
  if (std::strpbrk(url, "\r\n") != nullptr) {
    LogAt("startMedia", __LINE__, "-----url contains a line end, not sent");
    return kMediaBadArgument;
  }
  std::lock_guard lock(call_mutex_);
  const std::string session_id = SessionId();

  // The request must fit whole; a URL that would make it too long is refused
  // before anything changes, rather than being cut.
  const std::size_t request_size =
      BuildPushRequest(session_id, std::string(kGuidTextLength, '0'), url).size();
  if (request_size > kMaxRequestBytes) {
    LogAt("startMedia", __LINE__, "-----url too long: request of %zu bytes exceeds %zu, not sent", request_size,
          kMaxRequestBytes);
    return kMediaUrlTooLong;
  }

  target_changed_ = address_ != ip || port_ != port;
  address_ = ip;
  port_ = port;

  const std::string url_id = MakeGuidText();
  {
    std::lock_guard ids(ids_mutex_);
    url_id_ = url_id;
  }
  const std::string request = BuildPushRequest(session_id, url_id, url);
  stopped_ = false;
  bool connect_failed = false;
  const std::string response = SendData(request, /*wants_events=*/true, &connect_failed);
  if (response.find("200 OK") != std::string::npos) return kMediaOk;
  return connect_failed ? kMediaConnectFailed : kMediaNotAccepted;
}

int QuentaClient::StopMedia() {
  std::lock_guard lock(call_mutex_);
  // Nothing to stop without an open media connection (also right after load).
  if (!connected_ || !media_fd_) return 0;
  const std::string response = SendData(BuildStopRequest(SessionId()), /*wants_events=*/false);
  if (response.find("200 OK") != std::string::npos) {
    stopped_ = true;
    options_.raise_status(kStatusMediaPaused);
  }
  return 0;
}

std::string QuentaClient::SendData(const std::string& request, bool wants_events, bool* connect_failed) {
  // Reconnect on a new target, and also when the media connection was lost or,
  // for a push, the receiver closed the reverse channel (its events would be lost).
  const bool reverse_lost = reverse_ && !reverse_->Open();
  if (!media_fd_ || target_changed_ || (wants_events && reverse_lost)) {
    target_changed_ = false;
    if (InitQuentaSocket() != 0 && connect_failed != nullptr) *connect_failed = true;
  }
  if (!media_fd_) return {};

  LogAt("SendData", __LINE__, "-----ssend=%s", request.c_str());
  if (!platform::SendAll(media_fd_.get(), request)) {
    LogAt("SendData", __LINE__, "-----send failed, errno=%d; connection dropped", errno);
    CloseConnection();
    return {};
  }
  Answer response = ReadAnswer(media_fd_.get(), options_.response_timeout, kMaxMessageBytes);
  LogAt("SendData", __LINE__, "-----srecv=%s", response.text.c_str());
  if (response.connection_closed) {
    // The receiver closed the media connection: the next request connects afresh.
    LogAt("SendData", __LINE__, "-----media connection closed by the receiver");
    CloseConnection();
  }
  return response.text;
}

int QuentaClient::InitQuentaSocket() {
  // A replaced connection is closed and its reverse thread ended first.
  CloseConnection();
  const std::string session_id = MakeGuidText();
  {
    std::lock_guard ids(ids_mutex_);
    session_id_ = session_id;
  }
  int error = 0;
  platform::UniqueFd fd = ConnectWithTimeout(address_, LeadingDecimal(port_.c_str()), options_.connect_timeout, &error);
  if (!fd) {
    LogAt("initQuentaSocket", __LINE__, "-----connect quenta fail-----");
    LogAt("initQuentaSocket", __LINE__, "-----%s:%s: errno=%d", address_.c_str(), port_.c_str(), error);
    return kMediaConnectFailed;
  }
  media_fd_ = std::move(fd);
  const int result = InitQuentaReverseSocket();
  if (result != 0) media_fd_.reset();  // a push without its event channel would report nothing
  return result;
}

int QuentaClient::InitQuentaReverseSocket() {
  int error = 0;
  platform::UniqueFd fd = ConnectWithTimeout(address_, LeadingDecimal(port_.c_str()), options_.connect_timeout, &error);
  if (!fd) {
    LogAt("initQuentaReverseSocket", __LINE__, "-----connect quenta fail-----");
    return kMediaConnectFailed;
  }
  const std::string session_id = SessionId();
  const std::string request = BuildReverseRequest(session_id);
  LogAt("initQuentaReverseSocket", __LINE__, "-----ssend=%s", request.c_str());
  if (!platform::SendAll(fd.get(), request)) {
    LogAt("initQuentaReverseSocket", __LINE__, "-----connect quenta fail-----");
    return kMediaConnectFailed;
  }
  // The answer is logged, not checked; a bounded wait keeps a silent receiver from blocking the push.
  const Answer response = ReadAnswer(fd.get(), options_.response_timeout, kMaxMessageBytes);
  LogAt("initQuentaReverseSocket", __LINE__, "-----srecv=%s", response.text.c_str());

  connected_ = true;
  reverse_ = std::make_unique<ReverseChannel>(
      std::move(fd), session_id,
      ReverseChannelContext{[this] { return UrlId(); }, [this] { return !stopped_.load(); }, options_.raise_status},
      response.leftover);
  return 0;
}

}  // namespace tarnels::push
