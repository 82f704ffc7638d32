#include "app/controller/tarnels_library.h"

#include <condition_variable>
#include <mutex>

namespace vantrel {
namespace {

// The engine's one callback forwards here. A call holds `in_flight` up while
// it runs, so SetStatusSink can wait for it; the lock is not held during the
// call, so a sink may take as long as it needs (it waits for the UI thread).
struct SinkSlot {
  std::mutex mutex;
  std::condition_variable idle;
  StatusSink* sink = nullptr;
  int in_flight = 0;
};

SinkSlot& Slot() {
  static SinkSlot slot;
  return slot;
}

void ForwardStatus(int status) {
  SinkSlot& slot = Slot();
  StatusSink* sink = nullptr;
  {
    std::lock_guard lock(slot.mutex);
    sink = slot.sink;
    if (sink == nullptr) return;
    ++slot.in_flight;
  }
  sink->OnStatus(status);
  std::lock_guard lock(slot.mutex);
  if (--slot.in_flight == 0) slot.idle.notify_all();
}

}  // namespace

TarnelsLibrary::~TarnelsLibrary() {
  if (sink_set_) ReplaceSink(nullptr);
}

void TarnelsLibrary::SetStatusSink(StatusSink* sink) { ReplaceSink(sink); }

void TarnelsLibrary::ReplaceSink(StatusSink* sink) {
  SinkSlot& slot = Slot();
  std::unique_lock lock(slot.mutex);
  slot.sink = sink;
  sink_set_ = sink != nullptr;
  addVantrelCallback(sink != nullptr ? &ForwardStatus : nullptr);
  slot.idle.wait(lock, [&] { return slot.in_flight == 0 || sink != nullptr; });
}

int TarnelsLibrary::StartVantrel(const std::string& ip, int raop_port, int airplay_port) {
  const std::string raop = std::to_string(raop_port);
  const std::string airplay = std::to_string(airplay_port);
  return startVantrel(0, ip.c_str(), raop.c_str(), airplay.c_str());
}

int TarnelsLibrary::StopVantrel() { return stopVantrel(); }
int TarnelsLibrary::StartMdnsService() { return startMDNSService(); }
void TarnelsLibrary::StopMdnsService() { stopMDNSService(); }
int TarnelsLibrary::ServiceBrowse() { return serviceBrowse(); }
int TarnelsLibrary::GetDeviceNum() { return getDeviceNum(); }

std::optional<CastDevice> TarnelsLibrary::GetCastDevice(int index) {
  CastDevice device{};
  if (!getCastDevice(index, &device)) return std::nullopt;
  return device;
}

int TarnelsLibrary::StartMedia(const std::string& ip, int quenta_port, const std::string& url) {
  const std::string port = std::to_string(quenta_port);
  return startMedia(ip.c_str(), port.c_str(), url.c_str());
}

int TarnelsLibrary::StopMedia() { return stopMedia(); }
std::vector<WindowsAppInfo> TarnelsLibrary::GetWindowsAppInfo() { return getWindowsAppInfo(); }
void TarnelsLibrary::DebugLine(const std::string& text) { DebugOutput("%s", text.c_str()); }

}  // namespace vantrel
