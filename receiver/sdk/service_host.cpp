/*
 * Holds the settings for the next start and owns the running ReceiverService, the MediaOutput it
 * presents through, and a StatusEvents queue that hands status codes to the caller's callback.
 * Configure and SetSizeChoice only fill next_; Start turns them into ReceiverOptions, starts the
 * service, begins announcing it and has the event thread poll the announcement until it settles or
 * times out. Stop removes the service, then the output, raises 101 and waits until everything
 * queued has been delivered. mutex_ serialises these calls, while the event thread reaches the
 * callback only through an atomic and only try-locks mutex_.
 */
#include "receiver/sdk/service_host.h"

#include <cstdio>
#include <cstdlib>

#include "platform/tcp.h"

namespace receiver::sdk {
namespace {

// Accepted range for each side given to Configure; 0 x 0 is the only other accepted pair.
constexpr int kMinSide = 16, kMaxSide = 8192;
// How long the name may take to be announced before 103 is reported, and
// how often the event thread looks.
constexpr auto kAnnounceTimeout = std::chrono::seconds(10);
constexpr auto kAnnounceCheckPeriod = std::chrono::milliseconds(100);

// The RTSP port, or 0 (any free port) when the variable is unset or is not entirely a decimal
// number in 1..65535: "5000" gives 5000, while "5000x", "0" and "70000" give 0.
uint16_t RaopPortFromEnvironment() {
  const char* text = std::getenv("TARNELR_RAOP_PORT");
  if (text == nullptr) return 0;
  char* end = nullptr;
  const long port = std::strtol(text, &end, 10);
  return (end != text && *end == '\0' && port > 0 && port < 65536) ? static_cast<uint16_t>(port) : 0;
}

}  // namespace

// An explicit size wins; otherwise choice 2 gives 1280 x 720 and any other choice 1920 x 1080. For
// example (0, 0, 2) gives 1280 x 720, and (640, 480, 2) gives 640 x 480.
std::pair<int, int> PictureSize(int width, int height, int size_choice) {
  if (width > 0 && height > 0) return {width, height};
  if (size_choice == 2) return {1280, 720};
  return {1920, 1080};
}

// Every code the event thread delivers goes through Deliver to the callback of the current start.
ServiceHost::ServiceHost() : events_([this](int type, int value) { Deliver(type, value); }) {}

ServiceHost::~ServiceHost() { Stop(); }

int ServiceHost::Configure(int width, int height, const char* name, TarnelrStatusCallback callback,
                           TarnelrOutput output) {
  // A pair is rejected when exactly one side is 0 or a side falls outside 16..8192: (0, 720) and
  // (8200, 1080) both return -1 and leave next_ unchanged.
  const bool no_size = width == 0 && height == 0;
  const bool size_ok = width >= kMinSide && height >= kMinSide && width <= kMaxSide && height <= kMaxSide;
  if (!no_size && !size_ok) return -1;
  std::lock_guard lock(mutex_);
  next_.width = width;
  next_.height = height;
  // A null name is stored as empty, so Start falls back to the host name.
  next_.name = name != nullptr ? name : "";
  next_.callback = callback;
  next_.output = output;
  configured_ = true;
  return 0;
}

void ServiceHost::SetSizeChoice(int choice) {
  std::lock_guard lock(mutex_);
  next_.size_choice = choice;
}

std::string ServiceHost::ConfiguredName() {
  std::lock_guard lock(mutex_);
  return next_.name;
}

int ServiceHost::Start() {
  std::lock_guard lock(mutex_);
  // A second Start while running returns 0 without raising 100 again.
  if (service_) return 0;
  if (!configured_) {
    // Nobody was told: without setKestra there is no callback to tell.
    std::fprintf(stderr, "tarnelrSDK: startVantrelService before setKestra; not started\n");
    return TARNELR_NOT_CONFIGURED;
  }
  // The callback is fixed here, before this start raises anything, so a later Configure does not
  // redirect the running service's events.
  running_callback_ = next_.callback;

  ReceiverOptions options;
  options.name = !next_.name.empty() ? next_.name : platform::HostName();
  if (options.name.empty()) options.name = "vantrel";
  options.announce = true;
  // Found by name at the address it is announced on: every address.
  options.bind_address = "0.0.0.0";
  options.raop_port = RaopPortFromEnvironment();
  std::tie(options.width, options.height) = PictureSize(next_.width, next_.height, next_.size_choice);
  // The presenter is a raw pointer into output_, so output_ must outlive service_; Stop and the
  // failure path below keep that order.
  output_ = std::make_unique<MediaOutput>(next_.output);
  options.presenter = output_.get();
  options.on_session_started = [this](int session) { events_.Raise(TARNELR_SENDER_CONNECTED, session); };
  // The order of these two raises gives the documented 203-then-202 pair.
  options.on_session_ended = [this](int session) {
    events_.Raise(TARNELR_SESSION_ENDED, session);
    events_.Raise(TARNELR_WAITING, 0);
  };

  auto service = std::make_unique<ReceiverService>(std::move(options));
  // On failure nothing is kept: the output is dropped, 102 is raised and returned, and service_
  // stays empty so a later Start can try again.
  if (std::string error; !service->Start(error)) {
    std::fprintf(stderr, "tarnelrSDK: cannot start the receiver service: %s\n", error.c_str());
    output_.reset();
    events_.Raise(TARNELR_CANNOT_LISTEN, 0);
    return TARNELR_CANNOT_LISTEN;
  }
  service->BeginAnnouncing();
  service_ = std::move(service);
  // A watch left over from an earlier start carries an older generation, so CheckAnnouncement ends
  // it without reporting.
  const uint64_t generation = ++generation_;
  events_.Raise(TARNELR_SERVICE_STARTED, 0);
  const auto deadline = std::chrono::steady_clock::now() + kAnnounceTimeout;
  events_.Watch([this, generation, deadline] { return CheckAnnouncement(generation, deadline); },
                kAnnounceCheckPeriod);
  return 0;
}

// On the event thread. Only tries the lock: Stop holds it while it waits for
// this thread.
bool ServiceHost::CheckAnnouncement(uint64_t generation, std::chrono::steady_clock::time_point deadline) {
  // Returning false keeps the watch, true ends it; when Start or Stop holds the lock, the check is
  // simply tried again one period later.
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  if (!service_ || generation != generation_) return true;
  const auto state = service_->announcement();
  if (state == ReceiverService::Announcement::kEstablished) return true;
  // Pending before the deadline keeps looking; failed, none, or still pending after 10 s reports
  // 103 exactly once, since returning true ends the watch.
  if (state == ReceiverService::Announcement::kPending && std::chrono::steady_clock::now() < deadline) return false;
  std::fprintf(stderr, "tarnelrSDK: could not announce '%s'; senders will not find this receiver by name\n",
               service_->options().name.c_str());
  events_.Raise(TARNELR_NOT_ANNOUNCED, 0);
  return true;
}

void ServiceHost::Stop() {
  std::lock_guard lock(mutex_);
  if (!service_) return;
  // Ends every session (their 203/202 are raised on the way) and joins the
  // threads that feed the output before the output goes.
  service_->Stop();
  // Service first, then output, so nothing feeds the output after it is freed.
  service_.reset();
  output_.reset();
  events_.Raise(TARNELR_SERVICE_STOPPED, 0);
  // Waits for 101 and the session codes raised by service_->Stop while mutex_ is still held, which
  // is why the event thread must never block on mutex_.
  events_.Flush();
}

void ServiceHost::Deliver(int type, int value) {
  // With no callback configured, events are dropped.
  if (TarnelrStatusCallback callback = running_callback_.load()) callback(type, value);
}

}  // namespace receiver::sdk
