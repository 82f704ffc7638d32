/*
 * Checks the texts for connectivity bit masks, network categories and domain types, and the
 * derivation of connectivity bits from a link's running state, addresses and default routes.
 */
#include <gtest/gtest.h>

#include "platform/network_watcher.h"

namespace platform {
namespace {

// Texts follow bit order from low to high, each led by "| " and ending in a space: 0x1 and 0x2 are
// the no-traffic bits, 0x10 and 0x20 IPv4 subnet and local, 0x40 IPv4 internet, 0x100 to 0x400 the
// IPv6 counterparts. Zero alone gives the disconnected text, while bits without a text, such as
// 0x8 or 0x80000000, add nothing.
TEST(NetworkTexts, ConnectivityNamesEachSetBitInOrder) {
  const struct {
    uint32_t bits;
    const char* text;
  } cases[] = {
      {0, "Network Disconnected "},
      {0x60, "| IPV4 Local Connectivity | IPV4 Internet Connectivity "},
      {0x1, "| IPV4 - No Traffic "},
      {0x3, "| IPV4 - No Traffic | IPV6 - No Traffic "},
      {0x110, "| IPV4 - Subnet | IPV6 - Subnet "},
      {0x600, "| IPV6 local Connectivity | IPV6 Internet Connectivity "},
      {0x8, ""},                                       // a bit without a text adds nothing
      {0x80000020, "| IPV4 Local Connectivity "},
      {0x773, "| IPV4 - No Traffic | IPV6 - No Traffic | IPV4 - Subnet | IPV4 Local Connectivity "
              "| IPV4 Internet Connectivity | IPV6 - Subnet | IPV6 local Connectivity | IPV6 Internet Connectivity "},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectivityText(c.bits), c.text) << std::hex << c.bits;
}

// Only the highest set bit counts: 3 reads like 2, and 4, whose highest bit has no text of its
// own, reads like 0.
TEST(NetworkTexts, CategoryAndDomainTypeTakeTheHighestSetBit) {
  const struct {
    int value;
    const char* category;
    const char* domain_type;
  } cases[] = {
      {0, "Public Untrusted Network", "Not a Domain Network"},
      {1, "Private trusted Network", "Domain Network but PC Not Authenticated"},
      {2, "Domain Network", "Domain Network and PC Authenticated"},
      {3, "Domain Network", "Domain Network and PC Authenticated"},
      {4, "Public Untrusted Network", "Not a Domain Network"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CategoryText(c.value), c.category) << c.value;
    EXPECT_EQ(DomainTypeText(c.value), c.domain_type) << c.value;
  }
}

TEST(NetworkTexts, LinkConnectivityFromItsAddressesAndRoutes) {
  using namespace connectivity;
  // Marks designated-initialised facts as running, the precondition for any connectivity.
  const auto running = [](LinkFacts facts) {
    facts.running = true;
    return facts;
  };
  const struct {
    const char* what;
    LinkFacts link;
    uint32_t bits;
  } cases[] = {
      {"down, with an address", {.ipv4_address = true}, kDisconnected},
      {"loopback", running({.loopback = true, .ipv4_address = true}), kDisconnected},
      {"running, nothing on it", running({}), kDisconnected},
      {"IPv4 address", running({.ipv4_address = true}), kIpv4Local},
      {"IPv4 address and default route", running({.ipv4_address = true, .ipv4_default_route = true}),
       kIpv4Local | kIpv4Internet},
      {"default route without an address", running({.ipv4_default_route = true}), kDisconnected},
      {"only 169.254", running({.ipv4_link_local = true}), kIpv4NoTraffic},
      {"169.254 beside a real address", running({.ipv4_address = true, .ipv4_link_local = true}), kIpv4Local},
      {"only fe80::", running({.ipv6_link_local = true}), kIpv6NoTraffic},
      {"IPv6 address and default route",
       running({.ipv6_address = true, .ipv6_link_local = true, .ipv6_default_route = true}), kIpv6Local | kIpv6Internet},
      {"both families", running({.ipv4_address = true, .ipv4_default_route = true, .ipv6_link_local = true}),
       kIpv4Local | kIpv4Internet | kIpv6NoTraffic},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkConnectivity(c.link), c.bits) << c.what;
}

}  // namespace
}  // namespace platform
