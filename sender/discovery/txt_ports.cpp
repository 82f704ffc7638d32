#include "sender/discovery/txt_ports.h"

#include <string>

#include "sender/core/cast_device.h"

namespace tarnels::discovery {
namespace {

struct PortKey {
  std::string_view key;
  int ReceiverPorts::*port;
};

// Tested in this order; the first that occurs decides.
constexpr PortKey kPortKeys[] = {
    {"raop=", &ReceiverPorts::raop},
    {"airplay=", &ReceiverPorts::airplay},
    {"quentaport=", &ReceiverPorts::quenta},
    {"mirror=", &ReceiverPorts::mirror},
};

void ApplyEntry(std::string_view entry, ReceiverPorts& ports) {
  for (const PortKey& key : kPortKeys) {
    if (entry.find(key.key) == std::string_view::npos) continue;
    // The key occurs, so the entry is at least as long as the key: the value
    // offset lies inside the entry or at its end, never past it.
    const std::string value(entry.substr(key.key.size()));
    ports.*key.port = LeadingDecimal(value.c_str());
    return;
  }
}

}  // namespace

ReceiverPorts ParsePorts(std::span<const unsigned char> txt) {
  ReceiverPorts ports;
  size_t offset = 0;
  while (offset < txt.size()) {
    const size_t length = txt[offset];
    ++offset;
    if (length > txt.size() - offset) break;  // the entry claims more bytes than remain
    std::string entry;
    entry.reserve(length);
    for (unsigned char byte : txt.subspan(offset, length)) {
      if (byte >= 0x20) entry.push_back(static_cast<char>(byte));
    }
    offset += length;
    ApplyEntry(entry, ports);
  }
  return ports;
}

CastDevice RecordForInstance(std::string_view instance_name) {
  CastDevice device{};
  CopyField(device.instanceName, instance_name);
  CopyField(device.serviceName, instance_name);
  CopyField(device.displayName, instance_name);
  CopyField(device.name, instance_name);
  return device;
}

bool SameInstance(const char (&field)[kNameFieldBytes], std::string_view instance_name) {
  return FieldText(field) == instance_name.substr(0, kNameFieldBytes);
}

}  // namespace tarnels::discovery
