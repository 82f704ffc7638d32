/*
 * Turns 16 bytes into hyphenated hexadecimal GUID text, and makes random GUIDs with libuuid,
 * printing each one to standard output.
 */
#include "sender/push/guid_text.h"

#include <uuid/uuid.h>

#include <cstdio>

namespace tarnels::push {

std::string FormatGuid(const std::array<std::uint8_t, 16>& b) {
  char text[40];
  // The 40-byte buffer holds the 36 characters plus the terminating zero; the third group's %02x
  // makes it lower-case.
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02x%02x-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

std::string MakeGuidText() {
  uuid_t raw;
  uuid_generate_random(raw);
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = raw[i];
  std::string text = FormatGuid(bytes);
  std::printf("guid: %s\n", text.c_str());
  std::fflush(stdout);
  return text;
}

}  // namespace tarnels::push
