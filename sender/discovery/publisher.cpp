/*
 * Publishes one ServiceAnnouncement as a _ziloremote._tcp service through an avahi-core server
 * driven by its own threaded poll. The constructor creates the poll and the server and starts the
 * thread. avahi then reports server states to OnServerState, which fills one entry group with the
 * host's IPv4 A records and the service once the server runs, and reports group states to
 * OnGroupState. Each outcome goes through SetState, which wakes WaitEstablished. The destructor
 * stops the poll thread before freeing the server, so no callback runs on a freed server.
 */
#include "sender/discovery/publisher.h"

#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-core/core.h>
#include <avahi-core/publish.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <condition_variable>
#include <mutex>

#include "sender/core/log.h"
#include "sender/discovery/avahi_support.h"

namespace tarnels::discovery {
namespace {
constexpr const char* kLogName = "ServicePublisher";
constexpr const char* kServiceType = "_ziloremote._tcp";
}  // namespace

// Entries come out in the fixed order raop, airplay, mirror, quentaport; for example ports 7000,
// 7001, 7100 and 7200 give "raop=7000", "airplay=7001", "mirror=7100", "quentaport=7200".
std::vector<std::string> ReceiverTxt(int raop_port, int airplay_port, int mirror_port, int quenta_port) {
  return {"raop=" + std::to_string(raop_port), "airplay=" + std::to_string(airplay_port),
          "mirror=" + std::to_string(mirror_port), "quentaport=" + std::to_string(quenta_port)};
}

class ServicePublisher::Impl {
 public:
  explicit Impl(ServiceAnnouncement announcement);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  bool WaitEstablished(std::chrono::milliseconds timeout);
  State state() const;

 private:
  struct ThreadedPollDeleter {
    void operator()(AvahiThreadedPoll* poll) const { avahi_threaded_poll_free(poll); }
  };
  static void OnServerState(AvahiServer* server, AvahiServerState state, void* self);
  static void OnGroupState(AvahiServer* server, AvahiSEntryGroup* group, AvahiEntryGroupState state, void* self);
  void AddServiceLocked(AvahiServer* server);
  void SetState(State state);

  const ServiceAnnouncement announcement_;
  std::unique_ptr<AvahiThreadedPoll, ThreadedPollDeleter> poll_;
  AvahiServer* server_ = nullptr;      // owned; freed after the poll thread stopped
  AvahiSEntryGroup* group_ = nullptr;  // owned by server_; touched on the poll thread
  mutable std::mutex state_mutex_;
  std::condition_variable state_changed_;
  State state_ = State::kStarting;  // guarded by state_mutex_
};

// The public class only forwards to Impl, so the avahi headers stay out of publisher.h.
ServicePublisher::ServicePublisher(ServiceAnnouncement announcement)
    : impl_(std::make_unique<Impl>(std::move(announcement))) {}
ServicePublisher::~ServicePublisher() = default;
bool ServicePublisher::WaitEstablished(std::chrono::milliseconds timeout) { return impl_->WaitEstablished(timeout); }
ServicePublisher::State ServicePublisher::state() const { return impl_->state(); }

ServicePublisher::Impl::Impl(ServiceAnnouncement announcement) : announcement_(std::move(announcement)) {
  RouteAvahiLog();
  poll_.reset(avahi_threaded_poll_new());
  // Any setup failure leaves state_ at kFailed, so WaitEstablished returns false at once instead
  // of waiting out its timeout.
  if (poll_ == nullptr) {
    SetState(State::kFailed);
    return;
  }
  const ServerConfig config(UniqueHostName("tarnel-receiver"), /*publishing=*/true);
  int error = 0;
  // The poll thread is not running yet, so the callbacks that avahi_server_new
  // may call right away run here, on this thread.
  server_ = avahi_server_new(avahi_threaded_poll_get(poll_.get()), config.get(), OnServerState, this, &error);
  if (server_ == nullptr) {
    LogAt(kLogName, __LINE__, "---error---avahi_server_new: %s", avahi_strerror(error));
    SetState(State::kFailed);
    return;
  }
  if (avahi_threaded_poll_start(poll_.get()) < 0) {
    LogAt(kLogName, __LINE__, "---error---cannot start the publisher thread.");
    SetState(State::kFailed);
  }
}

// The thread is stopped first because callbacks touch group_ and state_ on it; freeing the server
// while it still ran would race those callbacks.
ServicePublisher::Impl::~Impl() {
  if (poll_ != nullptr) avahi_threaded_poll_stop(poll_.get());
  // Freeing the server withdraws every record it announced: the goodbye
  // packets go out before the sockets close.
  if (server_ != nullptr) avahi_server_free(server_);
}

bool ServicePublisher::Impl::WaitEstablished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_mutex_);
  // Returns on the first change away from kStarting or when the timeout ends; a timeout while
  // still kStarting, or a change to kFailed, yields false.
  state_changed_.wait_for(lock, timeout, [this] { return state_ != State::kStarting; });
  return state_ == State::kEstablished;
}

ServicePublisher::State ServicePublisher::Impl::state() const {
  std::lock_guard lock(state_mutex_);
  return state_;
}

void ServicePublisher::Impl::SetState(State state) {
  std::lock_guard lock(state_mutex_);
  state_ = state;
  // notify_all, since more than one thread may be waiting in WaitEstablished.
  state_changed_.notify_all();
}

namespace {

// Adds an A record (without reverse entry) for host on every interface that
// carries IPv4 multicast, or on the one interface asked for; returns how many.
int AddHostAddresses(AvahiServer* server, AvahiSEntryGroup* group, const char* host, uint32_t only_interface) {
  ifaddrs* list = nullptr;
  // A failed interface listing counts as zero addresses, which makes AddServiceLocked fail the
  // announcement.
  if (::getifaddrs(&list) != 0) return 0;
  int added = 0;
  for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    if (!(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_MULTICAST)) continue;
    // Interfaces without an index are skipped; with only_interface 3, an address on index 2 is
    // skipped and one on index 3 is added.
    const unsigned index = if_nametoindex(a->ifa_name);
    if (index == 0 || (only_interface != 0 && index != only_interface)) continue;
    AvahiAddress address{};
    address.proto = AVAHI_PROTO_INET;
    address.data.ipv4.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    if (avahi_server_add_address(server, group, static_cast<AvahiIfIndex>(index), AVAHI_PROTO_INET,
                                 AVAHI_PUBLISH_NO_REVERSE, host, &address) == 0) {
      // Each address counts, so an interface with two IPv4 addresses adds 2.
      ++added;
    }
  }
  ::freeifaddrs(list);
  return added;
}

}  // namespace

// Takes the server as an argument because during avahi_server_new the callback runs before server_
// has been assigned. The group is created once and reused, so after a reset the same group is
// filled again.
void ServicePublisher::Impl::AddServiceLocked(AvahiServer* server) {
  if (group_ == nullptr) group_ = avahi_s_entry_group_new(server, OnGroupState, this);
  if (group_ == nullptr) {
    SetState(State::kFailed);
    return;
  }
  const char* host = avahi_server_get_host_name_fqdn(server);
  if (AddHostAddresses(server, group_, host, announcement_.interface_index) == 0) {
    LogAt(kLogName, __LINE__, "---error---no IPv4 multicast interface to announce on.");
    SetState(State::kFailed);
    return;
  }
  AvahiStringList* txt = nullptr;
  // avahi keeps a string list newest first and writes it out oldest first,
  // so adding in order gives the record in order.
  for (const std::string& entry : announcement_.txt) txt = avahi_string_list_add(txt, entry.c_str());
  // An index of 0 maps to AVAHI_IF_UNSPEC; any other index limits the service to that interface,
  // as AddHostAddresses limits the A records.
  const AvahiIfIndex interface =
      announcement_.interface_index == 0 ? AVAHI_IF_UNSPEC : static_cast<AvahiIfIndex>(announcement_.interface_index);
  const int result = avahi_server_add_service_strlst(server, group_, interface, AVAHI_PROTO_INET,
                                                     static_cast<AvahiPublishFlags>(0), announcement_.name.c_str(),
                                                     kServiceType, nullptr, host, announcement_.port, txt);
  // The list is freed before the result is checked, so the failure path below leaves nothing
  // behind.
  avahi_string_list_free(txt);
  // The commit runs only when the service was added; either failure reads its reason from
  // avahi_server_errno.
  if (result < 0 || avahi_s_entry_group_commit(group_) < 0) {
    LogAt(kLogName, __LINE__, "---error---cannot announce \"%s\": %s", announcement_.name.c_str(),
          avahi_strerror(avahi_server_errno(server)));
    SetState(State::kFailed);
  }
}

void ServicePublisher::Impl::OnServerState(AvahiServer* server, AvahiServerState state, void* self) {
  auto* publisher = static_cast<ServicePublisher::Impl*>(self);
  switch (state) {
    case AVAHI_SERVER_RUNNING:
      // The group is filled only when it is new or empty, so a repeated RUNNING does not add the
      // records twice.
      if (publisher->group_ == nullptr || avahi_s_entry_group_is_empty(publisher->group_)) {
        publisher->AddServiceLocked(server);
      }
      break;
    case AVAHI_SERVER_COLLISION: {
      // Another host owns our host name: take the next one and announce again.
      char* next = avahi_alternative_host_name(avahi_server_get_host_name(server));
      LogAt(kLogName, __LINE__, "------host name collision, renaming to %s", next);
      // Setting the new name makes the server register again; the REGISTERING case below empties
      // the group so the next RUNNING adds the records under that name.
      avahi_server_set_host_name(server, next);
      avahi_free(next);
      break;
    }
    case AVAHI_SERVER_REGISTERING:
      if (publisher->group_ != nullptr) avahi_s_entry_group_reset(publisher->group_);
      break;
    case AVAHI_SERVER_FAILURE:
      LogAt(kLogName, __LINE__, "---error---server failure: %s", avahi_strerror(avahi_server_errno(server)));
      publisher->SetState(State::kFailed);
      break;
    default:
      break;
  }
}

// kEstablished and kFailed are the only outcomes; other group states such as registering leave
// state_ unchanged.
void ServicePublisher::Impl::OnGroupState(AvahiServer*, AvahiSEntryGroup*, AvahiEntryGroupState state, void* self) {
  auto* publisher = static_cast<ServicePublisher::Impl*>(self);
  if (state == AVAHI_ENTRY_GROUP_ESTABLISHED) {
    publisher->SetState(State::kEstablished);
  } else if (state == AVAHI_ENTRY_GROUP_COLLISION || state == AVAHI_ENTRY_GROUP_FAILURE) {
    LogAt(kLogName, __LINE__, "---error---\"%s\" cannot be announced (%s).", publisher->announcement_.name.c_str(),
          state == AVAHI_ENTRY_GROUP_COLLISION ? "the name is taken" : "failure");
    publisher->SetState(State::kFailed);
  }
}

}  // namespace tarnels::discovery
