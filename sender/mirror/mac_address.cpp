/*
 * Finds a MAC address by pairing getifaddrs entries by interface name. The first pass maps each
 * AF_PACKET entry's hardware bytes to upper-case hex separated by colons. The second pass returns
 * that text for the first IPv4, non-loopback, non-zero address whose interface has non-empty text.
 */
#include "sender/mirror/mac_address.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "sender/core/log.h"

namespace tarnels::mirror {

std::string MacAddressText() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    Log("Call to GetAdaptersInfo failed.\n");
    return {};
  }
  // freeifaddrs runs on every return from here on.
  const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, freeifaddrs);
  std::map<std::string, std::string> hardware;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    std::string text;
    // At most 8 hardware bytes are formatted, and the text is cut to 19 characters.
    for (int i = 0; i < link->sll_halen && i < 8; ++i) {
      char part[4];
      std::snprintf(part, sizeof part, "%02X", link->sll_addr[i]);
      if (!text.empty()) text += ':';
      text += part;
    }
    hardware[entry->ifa_name] = text.substr(0, 19);
  }
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (address->sin_addr.s_addr == 0) continue;
    const auto found = hardware.find(entry->ifa_name);
    if (found != hardware.end() && !found->second.empty()) return found->second;
  }
  return {};
}

}  // namespace tarnels::mirror
