// GUID texts for the Quenta session id and URL id.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tarnels::push {

// "%08X-%04X-%04x-%02X%02X-%02X%02X%02X%02X%02X%02X" over the 16 bytes in
// order: upper-case hexadecimal except the third group, which is lower-case.
std::string FormatGuid(const std::array<std::uint8_t, 16>& bytes);

// A fresh random GUID as text; also written to standard output as "guid: %s\n".
std::string MakeGuidText();

}  // namespace tarnels::push
