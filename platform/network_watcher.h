// The PC's network connectivity: a notice on every change (connected or not)
// and the list of networks connected now.
//
// Linux implementation: rtnetlink. A network is one running link other than
// loopback that has an address. Its connectivity bits say what it offers:
//   IPv4 address on the link         -> kIpv4Local
//   and a default route via the link -> kIpv4Internet as well
//   only a link-local IPv4 address   -> kIpv4NoTraffic (169.254/16: no DHCP answer)
// and the same for IPv6 (a global or unique-local address; only fe80::/10 gives
// kIpv6NoTraffic). The PC's connectivity is the union over all networks; a
// notice goes out whenever it changes, with connected = (union != 0). It works
// without NetworkManager: the kernel reports every link, address and route
// change, whoever made it.
//
// Threads: the watch thread (owned by the watcher, joined when it goes) reads
// the kernel's notices, waits for a burst of them to settle, reads the state
// again and calls the change handler there. TakeNetworkSnapshot may run on any
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Connectivity bits of a network.
namespace connectivity {
inline constexpr uint32_t kDisconnected = 0;
inline constexpr uint32_t kIpv4NoTraffic = 0x1;
inline constexpr uint32_t kIpv6NoTraffic = 0x2;
inline constexpr uint32_t kIpv4Subnet = 0x10;
inline constexpr uint32_t kIpv4Local = 0x20;
inline constexpr uint32_t kIpv4Internet = 0x40;
inline constexpr uint32_t kIpv6Subnet = 0x100;
inline constexpr uint32_t kIpv6Local = 0x200;
inline constexpr uint32_t kIpv6Internet = 0x400;
}  // namespace connectivity

// Category bits (this layer has no notion of trusted networks: always 0).
inline constexpr int kCategoryPublic = 0;
// Domain type bits (Linux hosts join no Windows domain: always 0).
inline constexpr int kDomainNone = 0;

// One connected network.
struct NetworkRecord {
  bool internet = false;        // IPv4 or IPv6 internet connectivity
  std::string category;         // CategoryText
  std::string connectivity;     // ConnectivityText
  std::string description;      // the link's alias, else its name
  std::string domain_type;      // DomainTypeText
  std::string name;             // the link's name ("eth0", "wlp2s0")
  std::chrono::system_clock::time_point created;    // its oldest address was added
  std::chrono::system_clock::time_point connected;  // its newest address was added
  std::string network_id;       // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", stable for the link
};

// "Public Untrusted Network", "Private trusted Network" (bit 0), "Domain Network" (bit 1).
std::string CategoryText(int category);
// "Not a Domain Network", "Domain Network but PC Not Authenticated" (bit 0),
// "Domain Network and PC Authenticated" (bit 1).
std::string DomainTypeText(int domain_type);
// "Network Disconnected " for 0; else "| " + the text of each set bit in
// ascending order ("| IPV4 Local Connectivity | IPV4 Internet Connectivity "
// for 0x60); unknown bits add nothing.
std::string ConnectivityText(uint32_t bits);

// What one link offers, as read from the kernel.
struct LinkFacts {
  bool running = false;   // up with a carrier (IFF_RUNNING)
  bool loopback = false;
  bool ipv4_address = false;      // an address outside 169.254/16
  bool ipv4_link_local = false;   // an address in 169.254/16
  bool ipv4_default_route = false;
  bool ipv6_address = false;      // a global or unique-local address
  bool ipv6_link_local = false;   // an address in fe80::/10
  bool ipv6_default_route = false;
};
// The link's connectivity bits (table above); 0 for loopback and links not running.
uint32_t LinkConnectivity(const LinkFacts& link);

class NetworkWatcher {
 public:
  // Called on the watch thread after each change of connectivity.
  using ChangeHandler = std::function<void(bool connected)>;

  virtual ~NetworkWatcher() = default;
  // The networks connected now, one record per link with connectivity.
  virtual std::vector<NetworkRecord> TakeNetworkSnapshot() = 0;
};

// Watches the network namespace of the calling thread. When the kernel
// cannot be asked (no netlink socket), the watcher sends no notices and its
// snapshot is empty; the reason goes to *error when given.
std::unique_ptr<NetworkWatcher> MakeNetlinkNetworkWatcher(NetworkWatcher::ChangeHandler on_change,
                                                          std::string* error = nullptr);

}  // namespace platform
