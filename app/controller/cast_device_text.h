// Texts of the engine's receiver record (CastDevice): zero-padded byte
// fields that may fill their whole width without a terminating zero, names in
// UTF-8 cut at 32 bytes (which can split a character).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "sender/api/tarnels.h"

namespace vantrel {

// The text of a fixed-width field: up to its first zero byte, or all of it.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

// UTF-8 fit for display: an incomplete character at the end (a name cut at
// its field's width) is dropped, other invalid bytes become U+FFFD.
std::string DisplayableUtf8(std::string_view bytes);

// The receiver's name as the user sees it.
inline std::string DisplayName(const CastDevice& device) { return DisplayableUtf8(FieldText(device.displayName)); }

// The same receiver for casting: address and both session ports equal.
bool SameReceiver(const CastDevice& device, std::string_view ip, int raop_port, int airplay_port);

}  // namespace vantrel
