// DNS-SD client calls in the familiar dns_sd shape, answered by the library's
// own in-process responder (responder.h) instead of a system daemon. The
// calls that start an operation name the responder first, where dns_sd
// reaches its daemon connection.
//
// Every call that starts an operation returns a reference. The reference owns
// a socket that is readable while at least one reply waits for it; the caller
// waits on DNSServiceRefSockFD with select/poll and hands one reply at a time
// to its reply handler with DNSServiceProcessResult, on its own thread.
// Replies are queued by the responder thread, so a handler never runs on it.
//
// The calls live in tarnels::dnssd so that they never clash with a system
// dns_sd library linked into the same program.
#pragma once

#include <sys/socket.h>

#include <cstdint>

namespace tarnels::discovery {
class Responder;
}

namespace tarnels::dnssd {

using DNSServiceFlags = uint32_t;
using DNSServiceErrorType = int32_t;
using DNSServiceProtocol = uint32_t;
using DNSServiceRef = struct ServiceRefRecord*;

inline constexpr DNSServiceFlags kDNSServiceFlagsMoreComing = 0x1;            // another reply is already queued behind this one
inline constexpr DNSServiceFlags kDNSServiceFlagsAdd = 0x2;                   // set: appeared; clear: went away
inline constexpr DNSServiceFlags kDNSServiceFlagsReturnIntermediates = 0x1000;

inline constexpr DNSServiceProtocol kDNSServiceProtocol_IPv4 = 0x01;
inline constexpr DNSServiceProtocol kDNSServiceProtocol_IPv6 = 0x02;

inline constexpr DNSServiceErrorType kDNSServiceErr_NoError = 0;
inline constexpr DNSServiceErrorType kDNSServiceErr_Unknown = -65537;
inline constexpr DNSServiceErrorType kDNSServiceErr_NoSuchName = -65538;
inline constexpr DNSServiceErrorType kDNSServiceErr_NoMemory = -65539;
inline constexpr DNSServiceErrorType kDNSServiceErr_BadParam = -65540;
inline constexpr DNSServiceErrorType kDNSServiceErr_BadReference = -65541;
inline constexpr DNSServiceErrorType kDNSServiceErr_NoSuchRecord = -65554;
inline constexpr DNSServiceErrorType kDNSServiceErr_ServiceNotRunning = -65563;
inline constexpr DNSServiceErrorType kDNSServiceErr_Timeout = -65568;

using DNSServiceBrowseReply = void (*)(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                       DNSServiceErrorType errorCode, const char* serviceName,
                                       const char* regtype, const char* replyDomain, void* context);

// port is in network byte order; txtRecord holds txtLen bytes of DNS TXT wire format.
using DNSServiceResolveReply = void (*)(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                        DNSServiceErrorType errorCode, const char* fullname,
                                        const char* hosttarget, uint16_t port, uint16_t txtLen,
                                        const unsigned char* txtRecord, void* context);

// address is null when the reply carries none (errors, negative answers).
using DNSServiceGetAddrInfoReply = void (*)(DNSServiceRef ref, DNSServiceFlags flags, uint32_t interfaceIndex,
                                            DNSServiceErrorType errorCode, const char* hostname,
                                            const struct sockaddr* address, uint32_t ttl, void* context);

// interfaceIndex 0 means every interface; domain null or "" means "local.".
DNSServiceErrorType DNSServiceBrowse(discovery::Responder& responder, DNSServiceRef* ref, DNSServiceFlags flags,
                                     uint32_t interfaceIndex, const char* regtype, const char* domain,
                                     DNSServiceBrowseReply callBack, void* context);

DNSServiceErrorType DNSServiceResolve(discovery::Responder& responder, DNSServiceRef* ref, DNSServiceFlags flags,
                                      uint32_t interfaceIndex, const char* name, const char* regtype,
                                      const char* domain, DNSServiceResolveReply callBack, void* context);

// protocol: kDNSServiceProtocol_IPv4, _IPv6, or 0 for either.
DNSServiceErrorType DNSServiceGetAddrInfo(discovery::Responder& responder, DNSServiceRef* ref, DNSServiceFlags flags,
                                          uint32_t interfaceIndex, DNSServiceProtocol protocol, const char* hostname,
                                          DNSServiceGetAddrInfoReply callBack, void* context);

// The socket to wait on; -1 for a null reference.
int DNSServiceRefSockFD(DNSServiceRef ref);

// Delivers one queued reply to the reference's handler (waiting for one if none is
// queued yet). Fails with kDNSServiceErr_ServiceNotRunning once the responder has
// gone away.
DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef ref);

// Stops the operation and releases the reference; no handler runs afterwards.
void DNSServiceRefDeallocate(DNSServiceRef ref);

}  // namespace tarnels::dnssd
