// The texts of a network record and the connectivity of one link: pure
// functions of their values.
#include <utility>

#include "platform/network_watcher.h"

namespace platform {

// Later tests overwrite earlier ones, so bit 1 wins over bit 0: category 3 gives "Domain Network",
// 1 gives "Private trusted Network" and 0 the public text.
std::string CategoryText(int category) {
  std::string text = "Public Untrusted Network";
  if ((category & 1) != 0) text = "Private trusted Network";
  if ((category & 2) != 0) text = "Domain Network";
  return text;
}

// Same precedence as CategoryText: domain type 3 yields the authenticated text because bit 1 is
// tested last.
std::string DomainTypeText(int domain_type) {
  std::string text = "Not a Domain Network";
  if ((domain_type & 1) != 0) text = "Domain Network but PC Not Authenticated";
  if ((domain_type & 2) != 0) text = "Domain Network and PC Authenticated";
  return text;
}

std::string ConnectivityText(uint32_t bits) {
  if (bits == connectivity::kDisconnected) return "Network Disconnected ";
  // Kept in ascending bit order, which is the order the pieces appear in the text.
  static constexpr std::pair<uint32_t, const char*> kBitTexts[] = {
      {connectivity::kIpv4NoTraffic, "IPV4 - No Traffic "},
      {connectivity::kIpv6NoTraffic, "IPV6 - No Traffic "},
      {connectivity::kIpv4Subnet, "IPV4 - Subnet "},
      {connectivity::kIpv4Local, "IPV4 Local Connectivity "},
      {connectivity::kIpv4Internet, "IPV4 Internet Connectivity "},
      {connectivity::kIpv6Subnet, "IPV6 - Subnet "},
      {connectivity::kIpv6Local, "IPV6 local Connectivity "},
      {connectivity::kIpv6Internet, "IPV6 Internet Connectivity "},
  };
  // For 0x60 the loop yields "| IPV4 Local Connectivity | IPV4 Internet Connectivity "; bits that
  // are nonzero but absent from the table, such as 0x8 alone, give an empty string.
  std::string text;
  for (const auto& [bit, bit_text] : kBitTexts) {
    if ((bits & bit) == 0) continue;
    text += "| ";
    text += bit_text;
  }
  return text;
}

uint32_t LinkConnectivity(const LinkFacts& link) {
  if (!link.running || link.loopback) return connectivity::kDisconnected;
  uint32_t bits = 0;
  // Internet is only added on top of Local, and NoTraffic only when no usable address exists: a
  // link with just 169.254.x.x and a default route gives 0x1.
  if (link.ipv4_address) {
    bits |= connectivity::kIpv4Local;
    if (link.ipv4_default_route) bits |= connectivity::kIpv4Internet;
  } else if (link.ipv4_link_local) {
    bits |= connectivity::kIpv4NoTraffic;
  }
  if (link.ipv6_address) {
    bits |= connectivity::kIpv6Local;
    if (link.ipv6_default_route) bits |= connectivity::kIpv6Internet;
  } else if (link.ipv6_link_local) {
    bits |= connectivity::kIpv6NoTraffic;
  }
  return bits;
}

}  // namespace platform
