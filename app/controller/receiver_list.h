// The receiver list: the receivers discovery found, in the order the user
// sees them, with one selected row. The rebuild after each change of the
// engine's receiver table puts the receiver in use (or, at start, the one
// remembered from an earlier run) first and selects it, and leaves out this
// PC's own receiver (the phone receiver service announces one).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/controller/controller_state.h"
#include "app/controller/main_view.h"
#include "sender/api/tarnels.h"

namespace vantrel {

// The receiver that last started casting, from the run parameters.
struct RememberedReceiver {
  std::string ip;
  int raop_port = 0;
  int airplay_port = 0;
};

class ReceiverList {
 public:
  const std::vector<CastDevice>& rows() const { return rows_; }
  bool empty() const { return rows_.empty(); }
  int selected() const { return selected_; }
  // The selected row's record; nullopt when no row is selected.
  std::optional<CastDevice> SelectedRecord() const;

  void Replace(std::vector<CastDevice> rows, int selected);
  // Moves row to the top and selects it; false for a row that is not there.
  bool MoveToTop(int row);
  // The row holding the same receiver (address and both ports), -1 when none.
  int Find(const CastDevice& device) const;

  std::vector<ReceiverRow> ViewRows() const;

 private:
  std::vector<CastDevice> rows_;
  int selected_ = -1;
};

struct RebuildOutcome {
  // This PC's own receiver is the only one found: the list stays as it is.
  bool only_own_receiver = false;
  std::vector<CastDevice> rows;
  // The receiver put first and selected (row 0), when one matched.
  std::optional<CastDevice> selection;
};

// The new list from the engine's table (in table order): a record matching
// the selected or the remembered receiver goes to the front and becomes the
// selection (the last such record wins), others are appended; records named
// own_name are this PC's own receiver and left out.
RebuildOutcome RebuildReceiverRows(const std::vector<CastDevice>& table, const std::string& own_name,
                                   const SelectedReceiver& selected,
                                   const std::optional<RememberedReceiver>& remembered);

}  // namespace vantrel
