#include "sender/push/quenta_client.h"

#include <cerrno>
#include <cstring>

#include "sender/api/cast_device.h"
#include "sender/api/log.h"
#include "sender/api/status.h"
#include "sender/push/guid_text.h"
#include "sender/push/quenta_messages.h"
#include "sender/push/socket_io.h"

namespace tarnels::push {
namespace {
// A GUID text is always this long; used to size a request before its URL id exists.
constexpr std::size_t kGuidTextLength = 36;
}  // namespace

QuentaClient::QuentaClient(QuentaOptions options) : options_(std::move(options)) {
  if (!options_.raise_status) options_.raise_status = [](int code) { RaiseStatus(code); };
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
    DebugOutput("---[%s][%d]-----null argument", "startMedia", __LINE__);
    return kMediaBadArgument;
  }
  // A line end inside the URL would end its header line and inject others.
  if (std::strpbrk(url, "\r\n") != nullptr) {
    DebugOutput("---[%s][%d]-----url contains a line end, not sent", "startMedia", __LINE__);
    return kMediaBadArgument;
  }
  std::lock_guard lock(call_mutex_);
  const std::string session_id = SessionId();

  // The request must fit whole; a URL that would make it too long is refused
  // before anything changes, rather than being cut.
  const std::size_t request_size =
      BuildPushRequest(session_id, std::string(kGuidTextLength, '0'), url).size();
  if (request_size > kMaxRequestBytes) {
    DebugOutput("---[%s][%d]-----url too long: request of %zu bytes exceeds %zu, not sent", "startMedia", __LINE__,
                request_size, kMaxRequestBytes);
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
    options_.raise_status(TARNELS_STATUS_MEDIA_PAUSED);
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

  DebugOutput("---[%s][%d]-----ssend=%s", "SendData", __LINE__, request.c_str());
  if (!SendAll(media_fd_.get(), request)) {
    DebugOutput("---[%s][%d]-----send failed, errno=%d; connection dropped", "SendData", __LINE__, errno);
    CloseConnection();
    return {};
  }
  Response response = ReceiveResponse(media_fd_.get(), options_.response_timeout);
  DebugOutput("---[%s][%d]-----srecv=%s", "SendData", __LINE__, response.text.c_str());
  if (response.connection_closed) {
    // The receiver closed the media connection: the next request connects afresh.
    DebugOutput("---[%s][%d]-----media connection closed by the receiver", "SendData", __LINE__);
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
    DebugOutput("---[%s][%d]-----connect quenta fail-----", "initQuentaSocket", __LINE__);
    DebugOutput("---[%s][%d]-----%s:%s: errno=%d", "initQuentaSocket", __LINE__, address_.c_str(), port_.c_str(),
                error);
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
    DebugOutput("---[%s][%d]-----connect quenta fail-----", "initQuentaReverseSocket", __LINE__);
    return kMediaConnectFailed;
  }
  const std::string session_id = SessionId();
  const std::string request = BuildReverseRequest(session_id);
  DebugOutput("---[%s][%d]-----ssend=%s", "initQuentaReverseSocket", __LINE__, request.c_str());
  if (!SendAll(fd.get(), request)) {
    DebugOutput("---[%s][%d]-----connect quenta fail-----", "initQuentaReverseSocket", __LINE__);
    return kMediaConnectFailed;
  }
  // The answer is logged, not checked; a bounded wait keeps a silent receiver from blocking the push.
  const Response response = ReceiveResponse(fd.get(), options_.response_timeout);
  DebugOutput("---[%s][%d]-----srecv=%s", "initQuentaReverseSocket", __LINE__, response.text.c_str());

  connected_ = true;
  reverse_ = std::make_unique<ReverseChannel>(
      std::move(fd), session_id,
      ReverseChannelContext{[this] { return UrlId(); }, [this] { return !stopped_.load(); }, options_.raise_status},
      response.leftover);
  return 0;
}

QuentaClient& DefaultQuentaClient() {
  static QuentaClient client;
  return client;
}

}  // namespace tarnels::push

extern "C" TARNELS_API int startMedia(const char* ip, const char* quentaPort, const char* url) {
  return tarnels::push::DefaultQuentaClient().StartMedia(ip, quentaPort, url);
}

extern "C" TARNELS_API int stopMedia(void) { return tarnels::push::DefaultQuentaClient().StopMedia(); }
