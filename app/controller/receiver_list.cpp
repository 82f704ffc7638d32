/*
 * Holds the receiver rows and one selected index, and builds a fresh row list from the engine's
 * table. Every index is range-checked: an out-of-range selection becomes -1 (no selection), and an
 * out-of-range move is refused. Receivers are matched by address and both ports through
 * SameReceiver.
 */
#include "app/controller/receiver_list.h"

#include "app/controller/cast_device_text.h"

namespace vantrel {

std::optional<CastDevice> ReceiverList::SelectedRecord() const {
  if (selected_ < 0 || static_cast<std::size_t>(selected_) >= rows_.size()) return std::nullopt;
  return rows_[static_cast<std::size_t>(selected_)];
}

void ReceiverList::Replace(std::vector<CastDevice> rows, int selected) {
  rows_ = std::move(rows);
  // Example: selected 3 with three rows gives -1.
  selected_ = selected >= 0 && static_cast<std::size_t>(selected) < rows_.size() ? selected : -1;
}

bool ReceiverList::MoveToTop(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return false;
  // The record is copied before erase, because erase would invalidate a reference into rows_.
  // Example: rows A,B,C with MoveToTop(2) gives C,A,B, with row 0 selected.
  const CastDevice device = rows_[static_cast<std::size_t>(row)];
  rows_.erase(rows_.begin() + row);
  rows_.insert(rows_.begin(), device);
  selected_ = 0;
  return true;
}

int ReceiverList::Find(const CastDevice& device) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (SameReceiver(rows_[i], FieldText(device.ip), device.raopPort, device.airplayPort)) return static_cast<int>(i);
  return -1;
}

std::vector<ReceiverRow> ReceiverList::ViewRows() const {
  std::vector<ReceiverRow> rows;
  rows.reserve(rows_.size());
  for (const CastDevice& device : rows_) rows.push_back({DisplayName(device), FieldText(device.ip)});
  return rows;
}

RebuildOutcome RebuildReceiverRows(const std::vector<CastDevice>& table, const std::string& own_name,
                                   const SelectedReceiver& selected,
                                   const std::optional<RememberedReceiver>& remembered) {
  RebuildOutcome outcome;
  for (const CastDevice& device : table) {
    if (DisplayName(device) == own_name) {
      // When this PC's receiver is the whole table, the call returns at once with no rows. When
      // other receivers are present it is only skipped.
      if (table.size() == 1) {
        outcome.only_own_receiver = true;
        return outcome;
      }
      continue;
    }
    const bool is_selected = SameReceiver(device, selected.ip, selected.raop_port, selected.airplay_port);
    const bool is_remembered =
        remembered && SameReceiver(device, remembered->ip, remembered->raop_port, remembered->airplay_port);
    if (is_selected || is_remembered) {
      // Each later match is inserted before the earlier ones and overwrites selection. Example: A
      // selected, B, C remembered gives C,A,B with selection C.
      outcome.rows.insert(outcome.rows.begin(), device);
      outcome.selection = device;
    } else {
      outcome.rows.push_back(device);
    }
  }
  return outcome;
}

}  // namespace vantrel
