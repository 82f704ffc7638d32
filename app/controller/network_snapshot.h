// Whether this PC is on a network at all, asked once when the main window
// starts: a connected network is an interface other than loopback that is up
// and has an IPv4 address.
#pragma once

#include <memory>

namespace vantrel {

class NetworkSnapshot {
 public:
  virtual ~NetworkSnapshot() = default;
  virtual bool HasConnectedNetwork() = 0;
};

// Reads the interfaces with getifaddrs.
std::unique_ptr<NetworkSnapshot> MakeInterfaceNetworkSnapshot();

}  // namespace vantrel
