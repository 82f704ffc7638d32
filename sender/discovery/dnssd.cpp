/*
 * Provides dns_sd-style browse, resolve and address lookups on top of the responder's in-process
 * avahi server. Each call builds a ServiceRefRecord, creates the matching avahi browser or
 * resolver under the responder's server lock, and registers the record as a responder client.
 * Avahi event handlers, run on the responder thread, turn each event into a Reply and queue it on
 * the record, signalling a socketpair. The caller polls DNSServiceRefSockFD, and
 * DNSServiceProcessResult pops one reply and calls the registered handler on the caller's thread.
 * DNSServiceRefDeallocate frees the avahi objects and unregisters the record under the server lock
 * before destroying it, and OnServerGone marks the record when the server goes away.
 */
#include "sender/discovery/dnssd.h"

#include <arpa/inet.h>
#include <avahi-common/address.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-core/lookup.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"
#include "sender/core/log.h"
#include "sender/discovery/responder.h"

namespace tarnels::dnssd {

namespace {

// Host records carry no TTL through avahi's resolver; this is the usual one.
constexpr uint32_t kHostRecordTtlSeconds = 120;

// One reply as the handler will see it; which fields matter depends on the kind.
struct Reply {
  // Only the Add bit is stored; MoreComing is added when the reply is processed.
  DNSServiceFlags flags = 0;
  uint32_t interface_index = 0;
  DNSServiceErrorType error = kDNSServiceErr_NoError;
  std::string name;    // browse: instance; resolve: full name; address: host name
  std::string type;    // browse: type; resolve: host target
  std::string domain;  // browse: domain
  uint16_t port_network_order = 0;
  std::vector<unsigned char> txt;
  // False when a host event carries neither an IPv4 nor an IPv6 address; the handler then gets a
  // null address.
  bool has_address = false;
  // sockaddr_storage is large enough for both sockaddr_in and sockaddr_in6.
  sockaddr_storage address{};
  uint32_t ttl = 0;
};

// dns_sd names are absolute ("local."); avahi's are not ("local").
std::string Absolute(const char* name) {
  std::string text = name != nullptr ? name : "";
  // Example: "local" becomes "local.", "local." stays as it is, and null or empty becomes ".".
  if (text.empty() || text.back() != '.') text += '.';
  return text;
}

// avahi wants names without the final dot; null or empty stays null (default domain).
std::string Relative(const char* name) {
  std::string text = name != nullptr ? name : "";
  // Only one final dot is removed: "_ziloremote._tcp." becomes "_ziloremote._tcp".
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

AvahiIfIndex ToAvahiInterface(uint32_t interface_index) {
  // Index 0 is dns_sd's "any interface".
  return interface_index == 0 ? AVAHI_IF_UNSPEC : static_cast<AvahiIfIndex>(interface_index);
}

uint32_t FromAvahiInterface(AvahiIfIndex interface) {
  // Avahi's negative "unspecified" index maps back to 0.
  return interface < 0 ? 0 : static_cast<uint32_t>(interface);
}

DNSServiceErrorType FromAvahiError(int error) {
  switch (error) {
    case AVAHI_ERR_TIMEOUT:
    // Both a timeout and a missing record reach the handler as NoSuchRecord.
    case AVAHI_ERR_NOT_FOUND: return kDNSServiceErr_NoSuchRecord;
    case AVAHI_ERR_NO_MEMORY: return kDNSServiceErr_NoMemory;
    case AVAHI_ERR_INVALID_SERVICE_TYPE:
    case AVAHI_ERR_INVALID_SERVICE_NAME:
    case AVAHI_ERR_INVALID_HOST_NAME:
    case AVAHI_ERR_INVALID_DOMAIN_NAME:
    case AVAHI_ERR_INVALID_INTERFACE:
    case AVAHI_ERR_INVALID_PROTOCOL:
    case AVAHI_ERR_INVALID_FLAGS: return kDNSServiceErr_BadParam;
    default: return kDNSServiceErr_Unknown;
  }
}

}  // namespace

// A reference: the handler, the queue of replies waiting for it, the socket
// that signals them, and the avahi object that produces them.
struct ServiceRefRecord final : discovery::ResponderClient {
  enum class Kind { kBrowse, kResolve, kAddrInfo };

  // Selects which of the three reply pointers DNSServiceProcessResult calls; only the matching one
  // is set.
  Kind kind = Kind::kBrowse;
  void* context = nullptr;
  DNSServiceBrowseReply browse_reply = nullptr;
  DNSServiceResolveReply resolve_reply = nullptr;
  DNSServiceGetAddrInfoReply addr_reply = nullptr;

  // Readable exactly while replies are queued (or the responder has gone):
  // one byte is written when the queue becomes non-empty and drained when it
  // empties again, so the socket can never fill up.
  platform::UniqueFd wait_end;
  // The responder thread writes this end. Both ends are non-blocking, so signalling and draining
  // never block while queue_mutex is held.
  platform::UniqueFd signal_end;
  std::mutex queue_mutex;
  std::deque<Reply> queue;   // guarded by queue_mutex
  // Never cleared: once set, the socket is no longer drained and stays readable.
  bool server_gone = false;  // guarded by queue_mutex

  // The responder that answers this reference.
  discovery::Responder* responder = nullptr;
  // Owned avahi objects and their server; touched only with the server lock held.
  AvahiServer* server = nullptr;
  AvahiSServiceBrowser* browser = nullptr;
  AvahiSServiceResolver* resolver = nullptr;
  AvahiSHostNameResolver* host_resolver = nullptr;

  bool OpenSockets() {
    int fds[2];
    // A non-blocking socket lets DrainLocked stop when no bytes are left instead of blocking.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) return false;
    wait_end.reset(fds[0]);
    signal_end.reset(fds[1]);
    return true;
  }

  // Responder thread, server lock held.
  void Push(Reply reply) {
    std::lock_guard lock(queue_mutex);
    // Only the change from empty signals. Example: three pushes before the reader runs write one
    // byte, which is drained when the third reply is popped.
    const bool was_quiet = queue.empty() && !server_gone;
    queue.push_back(std::move(reply));
    if (was_quiet) SignalLocked();
  }

  void OnServerGone() override {
    // Cleared so that a later DNSServiceRefDeallocate finds nothing left to free.
    server = nullptr;
    browser = nullptr;  // the server frees its objects itself
    resolver = nullptr;
    host_resolver = nullptr;
    std::lock_guard lock(queue_mutex);
    const bool was_quiet = queue.empty() && !server_gone;
    // The reader's poll then returns, and once the queue is empty DNSServiceProcessResult reports
    // ServiceNotRunning.
    server_gone = true;
    if (was_quiet) SignalLocked();
  }

  void SignalLocked() {
    const char byte = 1;
    // Retries only on EINTR; any other send failure is dropped.
    while (::send(signal_end.get(), &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
  }

  void DrainLocked() {
    char bytes[16];
    // Reads 16 bytes at a time until nothing is left, retrying on EINTR.
    while (::recv(wait_end.get(), bytes, sizeof bytes, 0) > 0 || errno == EINTR) {
    }
  }

  void FreeAvahiObjectsLocked() {
    // std::exchange nulls each pointer before its free, so each object is freed at most once.
    if (browser != nullptr) avahi_s_service_browser_free(std::exchange(browser, nullptr));
    if (resolver != nullptr) avahi_s_service_resolver_free(std::exchange(resolver, nullptr));
    if (host_resolver != nullptr) avahi_s_host_name_resolver_free(std::exchange(host_resolver, nullptr));
  }
};

namespace {

using RefOwner = std::unique_ptr<ServiceRefRecord>;

RefOwner NewRef(ServiceRefRecord::Kind kind, void* context) {
  auto ref = std::make_unique<ServiceRefRecord>();
  ref->kind = kind;
  ref->context = context;
  // NewRef then returns null, which Begin reports as NoMemory.
  if (!ref->OpenSockets()) {
    LogAt("dnssd", __LINE__, "---error---socketpair: %s", std::strerror(errno));
    return nullptr;
  }
  return ref;
}

void BrowseEvent(AvahiSServiceBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                 const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
  auto* ref = static_cast<ServiceRefRecord*>(userdata);
  Reply reply;
  reply.interface_index = FromAvahiInterface(interface);
  switch (event) {
    case AVAHI_BROWSER_NEW:
    case AVAHI_BROWSER_REMOVE:
      // A removal carries no Add bit, which BrowseReply treats as a removal.
      reply.flags = event == AVAHI_BROWSER_NEW ? kDNSServiceFlagsAdd : 0;
      reply.name = name != nullptr ? name : "";
      reply.type = Absolute(type);
      reply.domain = Absolute(domain);
      break;
    case AVAHI_BROWSER_FAILURE:
      // A failure reply carries empty names.
      reply.error = kDNSServiceErr_Unknown;
      break;
    default:
      return;  // "all for now" and "cache exhausted" have no dns_sd counterpart
  }
  ref->Push(std::move(reply));
}

void ResolveEvent(AvahiSServiceResolver*, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                  const char* name, const char* type, const char* domain, const char* host_name,
                  const AvahiAddress*, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                  void* userdata) {
  auto* ref = static_cast<ServiceRefRecord*>(userdata);
  Reply reply;
  reply.interface_index = FromAvahiInterface(interface);
  if (event != AVAHI_RESOLVER_FOUND) {
    // Reads the server's last error number, which works because Begin set ref->server before
    // creating the resolver.
    reply.error = FromAvahiError(avahi_server_errno(ref->server));
    ref->Push(std::move(reply));
    return;
  }
  char full_name[AVAHI_DOMAIN_NAME_MAX] = {};
  if (avahi_service_name_join(full_name, sizeof full_name, name, type, domain) < 0) {
    reply.error = kDNSServiceErr_BadParam;
    ref->Push(std::move(reply));
    return;
  }
  reply.name = Absolute(full_name);
  // A resolve reply carries the target host name in the type field.
  reply.type = Absolute(host_name);
  // The handlers expect network order and convert back with ntohs.
  reply.port_network_order = htons(port);
  // Wire form of the TXT record; an empty record is the one empty string.
  const size_t txt_size = avahi_string_list_serialize(txt, nullptr, 0);
  // A record longer than the 16-bit txtLen can hold is also replaced by the empty record.
  if (txt_size == 0 || txt_size > 0xFFFF) {
    reply.txt.assign(1, 0);
  } else {
    reply.txt.resize(txt_size);
    // The second resize trims the vector to the bytes actually written.
    reply.txt.resize(avahi_string_list_serialize(txt, reply.txt.data(), reply.txt.size()));
  }
  ref->Push(std::move(reply));
}

void HostNameEvent(AvahiSHostNameResolver*, AvahiIfIndex interface, AvahiProtocol,
                   AvahiResolverEvent event, const char* host_name, const AvahiAddress* address,
                   AvahiLookupResultFlags, void* userdata) {
  auto* ref = static_cast<ServiceRefRecord*>(userdata);
  Reply reply;
  reply.interface_index = FromAvahiInterface(interface);
  reply.name = Absolute(host_name);
  // Failures keep the host name and carry only an error.
  if (event != AVAHI_RESOLVER_FOUND || address == nullptr) {
    reply.error = FromAvahiError(avahi_server_errno(ref->server));
    ref->Push(std::move(reply));
    return;
  }
  reply.flags = kDNSServiceFlagsAdd;
  reply.ttl = kHostRecordTtlSeconds;
  if (address->proto == AVAHI_PROTO_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&reply.address);
    in->sin_family = AF_INET;
    // Avahi keeps the IPv4 address in network order, so it is copied into s_addr unchanged.
    in->sin_addr.s_addr = address->data.ipv4.address;
    reply.has_address = true;
  } else if (address->proto == AVAHI_PROTO_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&reply.address);
    in6->sin6_family = AF_INET6;
    std::memcpy(&in6->sin6_addr, address->data.ipv6.address, sizeof in6->sin6_addr);
    // The scope id is the reply's interface, which a link-local IPv6 address needs.
    in6->sin6_scope_id = reply.interface_index;
    reply.has_address = true;
  }
  ref->Push(std::move(reply));
}

// Creates the avahi object through start(server, ref) under the server lock and
// hands the reference out on success.
template <typename StartFn>
DNSServiceErrorType Begin(discovery::Responder& responder, DNSServiceRef* out, RefOwner ref, StartFn start) {
  // A null record here means NewRef failed.
  if (ref == nullptr) return kDNSServiceErr_NoMemory;
  ref->responder = &responder;
  DNSServiceErrorType result = kDNSServiceErr_NoError;
  // A false return from WithServer is reported as ServiceNotRunning.
  const bool running = responder.WithServer([&](AvahiServer* server) {
    // Set before start, so the event handlers can read the server's error number.
    ref->server = server;
    if (!start(server, ref.get())) {
      result = FromAvahiError(avahi_server_errno(server));
      return;
    }
    // Only a record whose avahi object exists is registered, so OnServerGone reaches only live
    // lookups.
    responder.AddClientLocked(ref.get());
  });
  if (!running) return kDNSServiceErr_ServiceNotRunning;
  // On failure ref still owns the record and frees it on return; *out is left unchanged.
  if (result != kDNSServiceErr_NoError) return result;
  *out = ref.release();
  return kDNSServiceErr_NoError;
}

}  // namespace

DNSServiceErrorType DNSServiceBrowse(discovery::Responder& responder, DNSServiceRef* ref, DNSServiceFlags,
                                     uint32_t interfaceIndex, const char* regtype, const char* domain,
                                     DNSServiceBrowseReply callBack, void* context) {
  if (ref == nullptr || regtype == nullptr || callBack == nullptr) return kDNSServiceErr_BadParam;
  RefOwner record = NewRef(ServiceRefRecord::Kind::kBrowse, context);
  // A null record goes on to Begin, which returns NoMemory.
  if (record != nullptr) record->browse_reply = callBack;
  const std::string type = Relative(regtype);
  const std::string in_domain = Relative(domain);
  return Begin(responder, ref, std::move(record), [&](AvahiServer* server, ServiceRefRecord* r) {
    r->browser = avahi_s_service_browser_new(server, ToAvahiInterface(interfaceIndex), AVAHI_PROTO_UNSPEC,
                                             type.c_str(), in_domain.empty() ? nullptr : in_domain.c_str(),
                                             static_cast<AvahiLookupFlags>(0), BrowseEvent, r);
    return r->browser != nullptr;
  });
}

DNSServiceErrorType DNSServiceResolve(discovery::Responder& responder, DNSServiceRef* ref, DNSServiceFlags,
                                      uint32_t interfaceIndex, const char* name, const char* regtype,
                                      const char* domain, DNSServiceResolveReply callBack, void* context) {
  if (ref == nullptr || name == nullptr || regtype == nullptr || callBack == nullptr) {
    return kDNSServiceErr_BadParam;
  }
  RefOwner record = NewRef(ServiceRefRecord::Kind::kResolve, context);
  if (record != nullptr) record->resolve_reply = callBack;
  const std::string type = Relative(regtype);
  const std::string in_domain = Relative(domain);
  return Begin(responder, ref, std::move(record), [&](AvahiServer* server, ServiceRefRecord* r) {
    // Like dns_sd's resolve: service record and TXT only, the address is a separate lookup.
    r->resolver = avahi_s_service_resolver_new(server, ToAvahiInterface(interfaceIndex), AVAHI_PROTO_UNSPEC, name,
                                               type.c_str(), in_domain.empty() ? nullptr : in_domain.c_str(),
                                               AVAHI_PROTO_UNSPEC, AVAHI_LOOKUP_NO_ADDRESS, ResolveEvent, r);
    return r->resolver != nullptr;
  });
}

DNSServiceErrorType DNSServiceGetAddrInfo(discovery::Responder& responder, DNSServiceRef* ref, DNSServiceFlags,
                                          uint32_t interfaceIndex, DNSServiceProtocol protocol, const char* hostname,
                                          DNSServiceGetAddrInfoReply callBack, void* context) {
  if (ref == nullptr || hostname == nullptr || callBack == nullptr) return kDNSServiceErr_BadParam;
  RefOwner record = NewRef(ServiceRefRecord::Kind::kAddrInfo, context);
  if (record != nullptr) record->addr_reply = callBack;
  const std::string host = Relative(hostname);
  // Any other protocol value asks for either address family.
  const AvahiProtocol family = protocol == kDNSServiceProtocol_IPv4   ? AVAHI_PROTO_INET
                               : protocol == kDNSServiceProtocol_IPv6 ? AVAHI_PROTO_INET6
                                                                      : AVAHI_PROTO_UNSPEC;
  return Begin(responder, ref, std::move(record), [&](AvahiServer* server, ServiceRefRecord* r) {
    // The first protocol argument is the one to query over; family selects the type of address
    // wanted.
    r->host_resolver = avahi_s_host_name_resolver_new(server, ToAvahiInterface(interfaceIndex), AVAHI_PROTO_UNSPEC,
                                                      host.c_str(), family, static_cast<AvahiLookupFlags>(0),
                                                      HostNameEvent, r);
    return r->host_resolver != nullptr;
  });
}

// A null reference gives -1.
int DNSServiceRefSockFD(DNSServiceRef ref) { return ref != nullptr ? ref->wait_end.get() : -1; }

DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef ref) {
  if (ref == nullptr) return kDNSServiceErr_BadReference;
  Reply reply;
  bool more_coming = false;
  for (;;) {
    // The lock is taken for each round and released before the poll, so the responder thread can
    // push meanwhile.
    std::unique_lock lock(ref->queue_mutex);
    if (!ref->queue.empty()) {
      reply = std::move(ref->queue.front());
      ref->queue.pop_front();
      more_coming = !ref->queue.empty();
      // The socket is drained only when the last reply is taken, so it stays readable while
      // replies remain; after server_gone it is never drained.
      if (!more_coming && !ref->server_gone) ref->DrainLocked();
      break;
    }
    // Queued replies are still delivered after the server has gone; only an empty queue reports
    // ServiceNotRunning.
    if (ref->server_gone) return kDNSServiceErr_ServiceNotRunning;
    lock.unlock();
    pollfd wait{ref->wait_end.get(), POLLIN, 0};
    // Blocks until a push or the server's end signals the socket; EINTR loops back.
    if (::poll(&wait, 1, -1) < 0 && errno != EINTR) return kDNSServiceErr_Unknown;
  }

  // Example: with two replies queued, the first is delivered with MoreComing and the second
  // without it.
  const DNSServiceFlags flags = reply.flags | (more_coming ? kDNSServiceFlagsMoreComing : 0);
  switch (ref->kind) {
    case ServiceRefRecord::Kind::kBrowse:
      ref->browse_reply(ref, flags, reply.interface_index, reply.error, reply.name.c_str(), reply.type.c_str(),
                        reply.domain.c_str(), ref->context);
      break;
    case ServiceRefRecord::Kind::kResolve:
      ref->resolve_reply(ref, flags, reply.interface_index, reply.error, reply.name.c_str(), reply.type.c_str(),
                         reply.port_network_order, static_cast<uint16_t>(reply.txt.size()),
                         reply.txt.empty() ? nullptr : reply.txt.data(), ref->context);
      break;
    case ServiceRefRecord::Kind::kAddrInfo:
      ref->addr_reply(ref, flags, reply.interface_index, reply.error, reply.name.c_str(),
                      reply.has_address ? reinterpret_cast<const sockaddr*>(&reply.address) : nullptr, reply.ttl,
                      ref->context);
      break;
  }
  // Returns NoError even when the reply carried an error; that error went to the handler.
  return kDNSServiceErr_NoError;
}

void DNSServiceRefDeallocate(DNSServiceRef ref) {
  if (ref == nullptr) return;
  // The record is destroyed only when this function returns, after its avahi objects are freed and
  // it is unregistered, so no event handler can push into freed memory.
  const std::unique_ptr<ServiceRefRecord> owner(ref);
  // After this no avahi callback can reach the record any more.
  owner->responder->WithServer([&](AvahiServer*) {
    owner->FreeAvahiObjectsLocked();
    owner->responder->RemoveClientLocked(owner.get());
  });
}

}  // namespace tarnels::dnssd
