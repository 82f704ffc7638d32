// The sender's MAC address text for the "X-Apple-Device-Mac" header.
#pragma once

#include <string>

namespace tarnels::mirror {

// Hardware address of the first non-loopback interface that has an IPv4
// address other than 0.0.0.0, as "AA:BB:CC:DD:EE:FF"; empty when there is none.
std::string MacAddressText();

}  // namespace tarnels::mirror
