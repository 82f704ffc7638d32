// Reading a receiver's ports from its TXT record, and the fixed-width name
// rules of the receiver record. Pure functions over bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "sender/core/cast_device.h"

namespace tarnels::discovery {

// Ports of a receiver's services, with the values used when the TXT record
// does not name them.
struct ReceiverPorts {
  int airplay = 52233;
  int raop = 52244;
  int quenta = 54566;
  int mirror = 7020;
  bool operator==(const ReceiverPorts&) const = default;
};

// Walks a TXT record (length byte + that many bytes, repeated). An entry whose
// length runs past the record's end stops the walk; what was found until then
// stands. In each entry control bytes (below 0x20) are dropped; then the first
// of "raop=", "airplay=", "quentaport=", "mirror=" that occurs anywhere in the
// entry decides which port the entry sets, and the value is the run of decimal
// digits right after where that key would end if it began the entry (0 without
// digits). A later entry overrides an earlier one.
ReceiverPorts ParsePorts(std::span<const unsigned char> txt);

// Name-field width of the receiver record: names are cut to this many bytes,
// even inside a multi-byte UTF-8 character.
inline constexpr size_t kNameFieldBytes = 32;

// A receiver record for a freshly browsed instance: the instance name's first
// 32 bytes in name, serviceName, instanceName and displayName; all else zero.
CastDevice RecordForInstance(std::string_view instance_name);

// True when field (an instanceName) holds the first 32 bytes of instance_name,
// which is how two browse replies are found to name the same receiver.
bool SameInstance(const char (&field)[kNameFieldBytes], std::string_view instance_name);

}  // namespace tarnels::discovery
