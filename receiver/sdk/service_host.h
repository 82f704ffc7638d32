// The receiver service behind the library's C calls: the settings for the
// next start, the running ReceiverService, and its status events.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "receiver/sdk/media_output.h"
#include "receiver/sdk/status_events.h"
#include "receiver/sdk/tarnelr_sdk.h"
#include "receiver/service/receiver_service.h"

namespace receiver::sdk {

struct ServiceSettings {
  int width = 0, height = 0;  // 0 x 0: from the size choice
  int size_choice = 0;        // setConfig(1, ...)
  std::string name;           // empty: the host name
  TarnelrStatusCallback callback = nullptr;
  TarnelrOutput output = nullptr;
  // Port to listen on for RTSP control (0: any free port); for tests that
  // need a known port. From TARNELR_RAOP_PORT.
  uint16_t raop_port = 0;
};

class ServiceHost {
 public:
  ServiceHost();
  ~ServiceHost();

  int Configure(int width, int height, const char* name, TarnelrStatusCallback callback, TarnelrOutput output);
  void SetSizeChoice(int choice);
  int Start();
  void Stop();
  std::string ConfiguredName();

 private:
  void Deliver(int type, int value);
  bool CheckAnnouncement(uint64_t generation, std::chrono::steady_clock::time_point deadline);

  std::mutex mutex_;  // guards everything below; held by Start and Stop throughout
  ServiceSettings next_;
  bool configured_ = false;
  // The running service's callback; read on the event thread, which must not
  // need mutex_ (Stop holds it while it waits for the events to be delivered).
  std::atomic<TarnelrStatusCallback> running_callback_{nullptr};
  std::unique_ptr<MediaOutput> output_;
  std::unique_ptr<ReceiverService> service_;
  uint64_t generation_ = 0;  // one per start
  StatusEvents events_;  // last: its thread ends first
};

// The receiver's picture size for width x height and a size choice.
std::pair<int, int> PictureSize(int width, int height, int size_choice);

}  // namespace receiver::sdk
