/*
 * Defines the guarded session record, whose defaults fill the ports and two text fields while ip
 * and deviceId stay empty, and the leading-number parser.
 */
#include "sender/core/session_state.h"

#include <climits>

namespace tarnels {

SessionRecord::SessionRecord() {
  CopyField(device_.reserved2, "local.");
  CopyField(device_.deviceUuid, "550E8400-E29B-11D4-A716-446655440000");
  device_.airplayPort = 52233;
  device_.raopPort = 52244;
  device_.mirrorPort = 7100;
  device_.reserved = 7010;
  device_.quentaPort = 54566;
}

CastDevice SessionRecord::Get() const {
  std::lock_guard lock(mutex_);
  return device_;
}

void SessionRecord::Set(const CastDevice& device) {
  std::lock_guard lock(mutex_);
  device_ = device;
}

void SessionRecord::Unconfigure() {
  std::lock_guard lock(mutex_);
  CopyField(device_.ip, "");
  CopyField(device_.deviceId, "");
}

// A zero first byte means an empty field, as Unconfigure leaves them.
bool SessionRecord::Configured() const {
  std::lock_guard lock(mutex_);
  return device_.ip[0] != '\0' && device_.deviceId[0] != '\0';
}

int LeadingDecimal(const char* text) {
  if (text == nullptr) return 0;
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    // Checking after every digit returns INT_MAX at the first value above it, so value never nears
    // the long long limit.
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

}  // namespace tarnels
