// The 268-byte receiver record and helpers for its fixed-size text fields.
//
// The exported interface hands the same record to callers as the C struct
// CastDevice of tarnels.h; the exports copy between the two and check at
// compile time that every field sits at the same offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tarnels {

// Text fields are zero padded; a text that fills its field has no terminating zero.
struct CastDevice {
  char name[32];
  char serviceName[32];
  char ip[16];
  int32_t airplayPort;
  int32_t raopPort;
  int32_t mirrorPort;
  int32_t reserved;
  char instanceName[32];
  char reserved2[32];
  char deviceId[32];
  char displayName[32];
  char deviceUuid[40];
  int32_t quentaPort;
};

static_assert(sizeof(CastDevice) == 268);
static_assert(offsetof(CastDevice, name) == 0);
static_assert(offsetof(CastDevice, serviceName) == 32);
static_assert(offsetof(CastDevice, ip) == 64);
static_assert(offsetof(CastDevice, airplayPort) == 80);
static_assert(offsetof(CastDevice, raopPort) == 84);
static_assert(offsetof(CastDevice, mirrorPort) == 88);
static_assert(offsetof(CastDevice, reserved) == 92);
static_assert(offsetof(CastDevice, instanceName) == 96);
static_assert(offsetof(CastDevice, reserved2) == 128);
static_assert(offsetof(CastDevice, deviceId) == 160);
static_assert(offsetof(CastDevice, displayName) == 192);
static_assert(offsetof(CastDevice, deviceUuid) == 224);
static_assert(offsetof(CastDevice, quentaPort) == 264);

// Bounded copy into a fixed text field: at most N bytes, the rest zero-filled.
// A text that fills the field keeps no terminating zero.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  if (!text.empty()) std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// A fixed text field as a string: up to the first zero or the field's end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Value of the leading decimal digits of text; 0 when there are none or text is null.
// Saturates instead of overflowing.
int LeadingDecimal(const char* text);

}  // namespace tarnels
