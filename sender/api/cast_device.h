// Helpers for the fixed-layout receiver record.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "sender/api/tarnels.h"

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

namespace tarnels {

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
