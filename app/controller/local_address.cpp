/*
 * Finds the IPv4 address that a receiver should use to reach this PC. It tries four sources in
 * turn: the route's source address, the host name's first non-loopback address, the first
 * interface that is up and not loopback, and finally the loopback text. Each helper returns
 * nullopt on any failing system call, so the next source is tried.
 */
#include "app/controller/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>

#include "platform/tcp.h"
#include "platform/unique_fd.h"

namespace vantrel {
namespace {

std::string Dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

bool Loopback(in_addr address) { return (ntohl(address.s_addr) >> 24) == 127; }

// A UDP socket "connected" to the receiver sends nothing; the kernel only
// picks the route and with it our source address.
std::optional<std::string> RouteSource(const std::string& receiver_ip) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(9);
  // Text that is not a dotted IPv4 address, such as a host name, yields no route source.
  if (::inet_pton(AF_INET, receiver_ip.c_str(), &target.sin_addr) != 1) return std::nullopt;
  const platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd) return std::nullopt;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) return std::nullopt;
  sockaddr_in source{};
  socklen_t length = sizeof source;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&source), &length) != 0) return std::nullopt;
  return Dotted(source.sin_addr);
}

std::optional<std::string> HostNameAddress() {
  const std::string host = platform::HostName();
  if (host.empty()) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
  std::optional<std::string> address;
  // The loop stops at the first non-loopback entry; a host that resolves only to loopback yields
  // nullopt.
  for (const addrinfo* entry = found; entry != nullptr && !address; entry = entry->ai_next) {
    const in_addr ip = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
    if (!Loopback(ip)) address = Dotted(ip);
  }
  ::freeaddrinfo(found);
  return address;
}

std::optional<std::string> InterfaceAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::nullopt;
  std::optional<std::string> address;
  for (const ifaddrs* entry = list; entry != nullptr && !address; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    // Interfaces that are down or loopback are skipped, as are entries with no address or with a
    // family other than IPv4.
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    address = Dotted(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
  }
  ::freeifaddrs(list);
  return address;
}

}  // namespace

std::string LocalAddressFor(const std::string& receiver_ip) {
  if (auto source = RouteSource(receiver_ip)) return *source;
  if (auto host = HostNameAddress()) return *host;
  if (auto any = InterfaceAddress()) return *any;
  return "127.0.0.1";
}

}  // namespace vantrel
