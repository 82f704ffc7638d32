// The Quenta media push: startMedia and stopMedia over a persistent media
// connection, with the reverse event channel opened alongside it.
//
// The engine owns the client behind the exports; tests make their own with a
// status sink of their choosing.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/unique_fd.h"
#include "sender/core/status.h"
#include "sender/push/reverse_channel.h"

namespace tarnels::push {

// Results of StartMedia.
inline constexpr int kMediaOk = 0;
inline constexpr int kMediaNotAccepted = 1;      // the receiver's answer had no "200 OK", or none came
inline constexpr int kMediaBadArgument = 2;      // a null address, port or URL, or a URL with a line end
inline constexpr int kMediaConnectFailed = 101;  // media or reverse connection could not be made
inline constexpr int kMediaUrlTooLong = 414;     // the request would not fit kMaxRequestBytes; nothing sent

struct QuentaOptions {
  std::chrono::milliseconds connect_timeout{3000};
  // Bound on waiting for the receiver's answer; the connection is kept either way.
  std::chrono::milliseconds response_timeout{10000};
  StatusSink raise_status;  // where playback states and the stop's 602 go (none: nowhere)
};

class QuentaClient {
 public:
  explicit QuentaClient(QuentaOptions options = {});
  ~QuentaClient();
  QuentaClient(const QuentaClient&) = delete;
  QuentaClient& operator=(const QuentaClient&) = delete;

  int StartMedia(const char* ip, const char* port, const char* url);
  int StopMedia();

  std::string SessionId() const;
  std::string UrlId() const;
  bool Connected() const { return connected_.load(); }

 private:
  // Sends one request, (re)connecting first when needed; returns the answer.
  // wants_events: a push, which needs a working reverse channel.
  std::string SendData(const std::string& request, bool wants_events, bool* connect_failed = nullptr);
  int InitQuentaSocket();
  int InitQuentaReverseSocket();
  void CloseConnection();

  QuentaOptions options_;

  // One push or stop at a time; held for the whole call.
  std::mutex call_mutex_;
  std::string address_;        // guarded by call_mutex_
  std::string port_;           // guarded by call_mutex_
  bool target_changed_ = false;  // guarded by call_mutex_
  platform::UniqueFd media_fd_;  // guarded by call_mutex_
  std::unique_ptr<ReverseChannel> reverse_;  // guarded by call_mutex_
  // Replaced channels asked to stop; joined once finished, at the latest by the destructor.
  std::vector<std::unique_ptr<ReverseChannel>> retired_;  // guarded by call_mutex_

  // Read by the reverse event thread.
  mutable std::mutex ids_mutex_;
  std::string session_id_;  // guarded by ids_mutex_
  std::string url_id_;      // guarded by ids_mutex_

  std::atomic<bool> connected_{false};  // set once a connection was made; never cleared
  std::atomic<bool> stopped_{false};    // events are dropped while set
};

}  // namespace tarnels::push
