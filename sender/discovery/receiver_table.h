// The receiver table: the receivers found by browsing, in the order they were
// found. Every change raises status 505 while the table lock is still held, so
// a handler of the notice that reads the table on the same thread (the lock
// is re-entrant) sees exactly the state the notice reports.
#pragma once

#include <mutex>
#include <string_view>
#include <vector>

#include "sender/core/cast_device.h"
#include "sender/core/status.h"

namespace tarnels::discovery {

class ReceiverTable {
 public:
  explicit ReceiverTable(StatusSink raise_status) : raise_status_(std::move(raise_status)) {}

  // Appends a copy at the end and raises 505.
  void Append(const CastDevice& device);
  // Removes every entry whose instanceName matches (first 32 bytes), raising 505
  // after each removal; returns how many were removed.
  int RemoveInstance(std::string_view instance_name);
  bool ContainsInstance(std::string_view instance_name) const;
  int Count() const;
  // Copies the entry at index; false when index is outside the table.
  bool CopyAt(int index, CastDevice& out) const;
  std::vector<CastDevice> Snapshot() const;

 private:
  void RaiseChanged() const {
    if (raise_status_) raise_status_(kStatusReceiversChanged);
  }

  const StatusSink raise_status_;
  mutable std::recursive_mutex mutex_;
  std::vector<CastDevice> devices_;  // guarded by mutex_
};

}  // namespace tarnels::discovery
