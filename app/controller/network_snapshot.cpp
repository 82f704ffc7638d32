/*
 * Answers whether the PC has a usable network by walking the interface list from getifaddrs. The
 * first IPv4 interface that is up and is not loopback counts as connected, and the list is freed
 * before the answer returns.
 */
#include "app/controller/network_snapshot.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vantrel {
namespace {

class InterfaceNetworkSnapshot final : public NetworkSnapshot {
 public:
  bool HasConnectedNetwork() override {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return true;  // cannot tell: do not hide the receivers
    bool connected = false;
    // The loop stops at the first interface that qualifies.
    for (const ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      const unsigned flags = entry->ifa_flags;
      connected = (flags & IFF_UP) != 0 && (flags & IFF_LOOPBACK) == 0;
    }
    ::freeifaddrs(list);
    return connected;
  }
};

}  // namespace

std::unique_ptr<NetworkSnapshot> MakeInterfaceNetworkSnapshot() {
  return std::make_unique<InterfaceNetworkSnapshot>();
}

}  // namespace vantrel
