/*
 * Keeps the discovered receivers in a vector under one recursive lock. Each change calls
 * RaiseChanged while that lock is held, and each read copies out under the same lock, so callers
 * never hold references into the vector.
 */
#include "sender/discovery/receiver_table.h"

#include <algorithm>

#include "sender/discovery/txt_ports.h"

namespace tarnels::discovery {

void ReceiverTable::Append(const CastDevice& device) {
  std::lock_guard lock(mutex_);
  devices_.push_back(device);
  RaiseChanged();
}

int ReceiverTable::RemoveInstance(std::string_view instance_name) {
  std::lock_guard lock(mutex_);
  int removed = 0;
  // Index-based: a 505 handler may read the table between removals.
  for (size_t i = 0; i < devices_.size();) {
    if (SameInstance(devices_[i].instanceName, instance_name)) {
      devices_.erase(devices_.begin() + static_cast<std::ptrdiff_t>(i));
      ++removed;
      RaiseChanged();
    } else {
      ++i;
    }
  }
  return removed;
}

bool ReceiverTable::ContainsInstance(std::string_view instance_name) const {
  std::lock_guard lock(mutex_);
  return std::any_of(devices_.begin(), devices_.end(),
                     [&](const CastDevice& d) { return SameInstance(d.instanceName, instance_name); });
}

int ReceiverTable::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(devices_.size());
}

bool ReceiverTable::CopyAt(int index, CastDevice& out) const {
  std::lock_guard lock(mutex_);
  // The negative check comes first, so a negative index never reaches the unsigned conversion.
  if (index < 0 || static_cast<size_t>(index) >= devices_.size()) return false;
  out = devices_[static_cast<size_t>(index)];
  return true;
}

std::vector<CastDevice> ReceiverTable::Snapshot() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller may walk it after the lock is released.
  return devices_;
}

}  // namespace tarnels::discovery
