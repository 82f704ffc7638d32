/*
 * Browses for receivers through the dns_sd-style calls and fills the receiver table. StartBrowsing
 * spawns a thread that pauses, opens a browse and hands the reference to a browse thread, which
 * waits on the reference's socket and the stop eventfd and processes each reply. BrowseReply
 * starts a resolve, and ResolveReply starts an address lookup. RunLookup runs each of these nested
 * inside the handler that started it, so the three handlers fill one BrowseSession's pending entry
 * in turn, and AddressReply appends it. Stop sets the flags and writes the eventfd so every wait
 * returns, and the destructor joins every thread registered through AddThread.
 */
#include "sender/discovery/browser.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "sender/core/cast_device.h"
#include "sender/core/log.h"
#include "sender/core/text.h"
#include "sender/discovery/txt_ports.h"

namespace tarnels::discovery {

using namespace tarnels::dnssd;

namespace {

constexpr auto kResponderStartDelay = std::chrono::milliseconds(200);

// One browse: the browser and the entry under construction that the three
// handlers fill in turn. Only the browse thread touches it.
struct BrowseSession {
  Browser* browser = nullptr;
  // Lookups run nested and to completion inside the handler that started them, so only one entry
  // is under construction at a time.
  CastDevice pending{};
};

// Names arrive in UTF-8; the log is in code page 936.
std::string LogText(const char* utf8) {
  if (utf8 == nullptr) return {};
  // If the conversion fails, the raw UTF-8 is logged instead.
  if (auto converted = Utf8ToGbk(utf8)) return converted.get();
  return utf8;
}

const char* MoreMarker(DNSServiceFlags flags) { return (flags & kDNSServiceFlagsMoreComing) ? " (MORE)" : ""; }

void AddressReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                  const char* hostname, const sockaddr* address, uint32_t ttl, void* context) {
  auto* session = static_cast<BrowseSession*>(context);
  if (errorCode == kDNSServiceErr_NoSuchRecord) {
    Log("   No Such Record");
  } else if (errorCode != kDNSServiceErr_NoError) {
    Log("   Error code %d", errorCode);
  }
  // Stays empty unless the reply carries an IPv4 address; 16 bytes hold the longest dotted quad
  // (15 characters) plus the terminator.
  char text[16] = "";
  if (address != nullptr && address->sa_family == AF_INET) {
    sockaddr_in in{};
    // The address is copied into a real sockaddr_in so its fields are read from an object of that
    // type.
    std::memcpy(&in, address, sizeof in);
    // s_addr is in network order, so b[0] is the first octet and the address prints in the order
    // it is written.
    const auto* b = reinterpret_cast<const unsigned char*>(&in.sin_addr.s_addr);
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  }
  Log("(3)%s %6X %3d %-38s %-44s %d %s", (flags & kDNSServiceFlagsAdd) ? "Add" : "Rmv", flags,
      static_cast<int>(interfaceIndex), LogText(hostname).c_str(), text, static_cast<int>(ttl), MoreMarker(flags));
  // An entry is appended only from a reply that is the last one queued.
  if (flags & kDNSServiceFlagsMoreComing) return;
  if (session->browser->Stopped()) return;  // nothing changes after stopMDNSService
  CopyField(session->pending.ip, text);
  // pending is not cleared here; the next BrowseReply overwrites it with a fresh record.
  session->browser->table().Append(session->pending);
}

void ResolveReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                  const char* fullname, const char* hosttarget, uint16_t port, uint16_t txtLen,
                  const unsigned char* txtRecord, void* context) {
  constexpr const char* kHandler = "resolveCallBack";
  auto* session = static_cast<BrowseSession*>(context);
  if (errorCode != kDNSServiceErr_NoError) {
    LogAt(kHandler, __LINE__, "---error---err: %d", errorCode);
    return;
  }
  Log("(2)%s can be reached at :%u (interface %d) %s", LogText(fullname).c_str(), static_cast<unsigned>(ntohs(port)),
      static_cast<int>(interfaceIndex), MoreMarker(flags));
  if (flags & kDNSServiceFlagsMoreComing) return;
  // Names without the receiver type stop here; pending keeps what BrowseReply set.
  if (fullname == nullptr || std::strstr(fullname, kReceiverServiceType) == nullptr) return;

  // A null TXT record becomes an empty span, so ParsePorts always gets a valid range.
  const ReceiverPorts ports =
      ParsePorts(txtRecord != nullptr ? std::span<const unsigned char>(txtRecord, txtLen)
                                      : std::span<const unsigned char>());
  session->pending.raopPort = ports.raop;
  session->pending.airplayPort = ports.airplay;
  session->pending.quentaPort = ports.quenta;
  session->pending.mirrorPort = ports.mirror;
  Log("[%s][%d]RaopPort=%d.AirPlayPort=%d.QuentaPort=%d.MirrorPort=%d.", kHandler, __LINE__, ports.raop, ports.airplay,
      ports.quenta, ports.mirror);

  DNSServiceRef lookup = nullptr;
  // This library's DNSServiceGetAddrInfo ignores its flags argument; only the IPv4 protocol
  // narrows the lookup, which matches AddressReply formatting only AF_INET.
  const DNSServiceErrorType error =
      DNSServiceGetAddrInfo(session->browser->responder(), &lookup, kDNSServiceFlagsReturnIntermediates, 0,
                            kDNSServiceProtocol_IPv4, hosttarget, AddressReply, session);
  if (error != kDNSServiceErr_NoError) {
    LogAt(kHandler, __LINE__, "---error---DNSServiceGetAddrInfo err: %d", error);
    // A failed lookup leaves no half-filled entry behind.
    session->pending = CastDevice{};
    return;
  }
  // Blocks the browse thread until AddressReply has run for the address reply or the wait has
  // ended, and releases lookup.
  session->browser->RunLookup(lookup);
}

void BrowseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex, DNSServiceErrorType errorCode,
                 const char* serviceName, const char* regtype, const char* replyDomain, void* context) {
  constexpr const char* kHandler = "raopBrowserCallBack";
  auto* session = static_cast<BrowseSession*>(context);
  Browser& browser = *session->browser;
  // Replies already queued when Stop ran are dropped here.
  if (browser.Stopped()) {
    Log("mDNS already quit, not to handle device info.");
    return;
  }
  if (errorCode != kDNSServiceErr_NoError) {
    Log("Bonjour browser error occurred: %d\n", errorCode);
    return;
  }
  const bool add = (flags & kDNSServiceFlagsAdd) != 0;
  Log("(1)%s %30s. %s %s on interface %d %s", add ? "ADD" : "RMV", LogText(serviceName).c_str(), regtype, replyDomain,
      static_cast<int>(interfaceIndex), MoreMarker(flags));
  // The type arrives in absolute form with a final dot, so the comparison uses the dotted form of
  // the receiver type.
  if (std::strcmp(regtype, "_ziloremote._tcp.") != 0) return;

  if (!add) {
    // A removal needs no resolve; the instance name alone identifies the entry.
    browser.table().RemoveInstance(serviceName);
    return;
  }
  // An instance already in the table is not resolved again, for example when it is announced on a
  // second interface.
  if (browser.table().ContainsInstance(serviceName)) return;
  session->pending = RecordForInstance(serviceName);
  DNSServiceRef lookup = nullptr;
  const DNSServiceErrorType error =
      DNSServiceResolve(browser.responder(), &lookup, 0, 0, serviceName, regtype, replyDomain, ResolveReply, session);
  if (error != kDNSServiceErr_NoError) {
    session->pending = CastDevice{};
    LogAt(kHandler, __LINE__, "---error---DNSServiceResolve err: %d", error);
    return;
  }
  browser.RunLookup(lookup);
}

}  // namespace

// If eventfd fails, stop_event_ stays empty; Stop then only sets the flags, and WaitReadable polls
// the reference socket alone.
Browser::Browser(ReceiverTable& table, Responder& responder)
    : table_(table), responder_(responder), stop_event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!stop_event_) LogAt("Browser", __LINE__, "---error---eventfd: %s", std::strerror(errno));
}

Browser::~Browser() {
  Stop();
  {
    std::lock_guard lock(threads_mutex_);
    // Once closing_ is set, AddThread refuses threads; a thread started later by BrowseStart is
    // then joined by std::jthread's destructor in that thread.
    closing_ = true;
  }
  // The browse-start thread may still add the browse thread: join until none is left.
  for (;;) {
    std::jthread thread;
    {
      std::lock_guard lock(threads_mutex_);
      if (threads_.empty()) break;
      // The thread is taken out under the lock and joined outside it, so BrowseStart's AddThread
      // can still take the mutex without a deadlock.
      thread = std::move(threads_.back());
      threads_.pop_back();
    }
    // Joining the calling thread itself would throw resource_deadlock_would_occur.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();  // the process is ending from inside a status notice
    } else if (thread.joinable()) {
      thread.join();
    }
  }
}

void Browser::Stop() {
  browse_stop_ = true;
  // browse_stop_ is never cleared, while RunLookup clears lookup_stop_ after each lookup.
  lookup_stop_ = true;
  if (stop_event_) {
    const uint64_t one = 1;
    // Nothing reads the eventfd, so once written it stays readable and every later wait returns at
    // once.
    [[maybe_unused]] const ssize_t written = ::write(stop_event_.get(), &one, sizeof one);
  }
}

bool Browser::AddThread(std::jthread thread) {
  std::lock_guard lock(threads_mutex_);
  // A refused thread is destroyed with the parameter, and std::jthread's destructor joins it.
  if (closing_) return false;
  threads_.push_back(std::move(thread));
  return true;
}

bool Browser::StartBrowsing() {
  try {
    std::jthread thread([this] { BrowseStart(); });
    if (!AddThread(std::move(thread))) return false;
  } catch (const std::system_error& error) {
    LogAt("serviceBrowse", __LINE__, "---error---cannot create the browse-start thread: %s", error.what());
    return false;
  }
  return true;
}

void Browser::BrowseStart() {
  std::this_thread::sleep_for(kResponderStartDelay);
  // The handlers reach the session through the reference's context; the
  // browse thread keeps it alive until the reference is released.
  auto session = std::make_shared<BrowseSession>();
  session->browser = this;
  DNSServiceRef ref = nullptr;
  const DNSServiceErrorType error =
      DNSServiceBrowse(responder_, &ref, 0, 0, kReceiverServiceType, nullptr, BrowseReply, session.get());
  if (error != kDNSServiceErr_NoError) {
    Log("DNSServiceBrowse Quenta error err: %d\n", error);
    return;
  }
  std::jthread loop;
  try {
    loop = std::jthread([this, ref, session] { BrowseLoop(ref); });
  } catch (const std::system_error& e) {
    LogAt("serviceBrowse", __LINE__, "---error---cannot create the browse thread: %s", e.what());
    // No thread took the reference, so it is released here.
    DNSServiceRefDeallocate(ref);
    return;
  }
  // From here the browse thread owns the reference and releases it as it
  // ends. When the browser is closing already, the thread sees the stop flag
  // at once and is joined here.
  AddThread(std::move(loop));
}

Browser::Wake Browser::WaitReadable(int fd, std::chrono::milliseconds timeout) const {
  // A negative timeout means no bound; BrowseLoop passes -1.
  const bool bounded = timeout.count() >= 0;
  // The deadline is fixed once, so EINTR retries do not stretch the total wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Checked each round, so a Stop is noticed even without an eventfd.
    if (browse_stop_) return Wake::kStopped;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_event_.get(), POLLIN, 0}};
    int wait_ms = -1;
    if (bounded) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Wake::kTimedOut;
      wait_ms = static_cast<int>(left.count());
    }
    const int ready = ::poll(fds, stop_event_ ? 2 : 1, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;  // interrupted: wait again
      return Wake::kFailed;
    }
    if (ready == 0) return Wake::kTimedOut;
    // The stop event is checked first, so a stop wins when both descriptors are ready.
    if (fds[1].revents != 0) return Wake::kStopped;
    if (fds[0].revents & POLLIN) return Wake::kReadable;
    return Wake::kFailed;  // error or hang-up on the reference's socket
  }
}

void Browser::BrowseLoop(DNSServiceRef ref) {
  while (!browse_stop_) {
    const Wake wake = WaitReadable(DNSServiceRefSockFD(ref), std::chrono::milliseconds(-1));
    if (wake == Wake::kStopped) break;
    if (wake != Wake::kReadable) {
      // A failed wait ends browsing for good, since browse_stop_ is never cleared.
      browse_stop_ = true;
      break;
    }
    const DNSServiceErrorType error = DNSServiceProcessResult(ref);
    if (error != kDNSServiceErr_NoError) {
      Log("processRaopResult returned %d\n", error);
      browse_stop_ = true;
    }
  }
  // The browse thread owns the reference and releases it on every way out of the loop.
  DNSServiceRefDeallocate(ref);
}

void Browser::RunLookup(DNSServiceRef ref) {
  // Set by Stop: the wait is skipped and the reply is never handled.
  if (!lookup_stop_) {
    const Wake wake = WaitReadable(DNSServiceRefSockFD(ref), kLookupTimeout);
    if (wake == Wake::kReadable) {
      const DNSServiceErrorType error = DNSServiceProcessResult(ref);
      if (error != kDNSServiceErr_NoError) Log("processPortResult returned %d\n", error);
    } else if (wake == Wake::kTimedOut) {
      LogAt("lookup", __LINE__, "---error---no answer within %d ms, receiver skipped.",
            static_cast<int>(kLookupTimeout.count()));
    }
  }
  // Cleared after every lookup. Later waits still return at once because WaitReadable checks
  // browse_stop_, which Stop also set.
  lookup_stop_ = false;
  // Released in every case, so callers hand the reference over and must not use it afterwards.
  DNSServiceRefDeallocate(ref);
}

}  // namespace tarnels::discovery
