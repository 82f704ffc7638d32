// This PC's IPv4 address as a receiver reaches it: the source address the
// routing table picks for the receiver. A host name that resolves to a
// loopback address (usual on Linux) would hand the receiver an address on
// which it finds only itself.
#pragma once

#include <string>

namespace vantrel {

// The address for reaching `receiver_ip`; without a route to it, the first
// non-loopback IPv4 address of the host name, else of any interface that is
// up, else "127.0.0.1".
std::string LocalAddressFor(const std::string& receiver_ip);

}  // namespace vantrel
