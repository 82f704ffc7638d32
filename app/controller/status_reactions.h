// The casting engine's status codes and what the window makes of them.
//
// OnStatus runs on whichever thread the engine raises a code on. It reads
// what must be read there (the receiver table, inside the engine's 505
// notice) and hands the rest to the UI thread through UiThread::Invoke,
// which returns once the window has reacted.
#pragma once

#include <string>
#include <vector>

#include "app/controller/controller_core.h"
#include "app/controller/sender_library.h"

namespace vantrel {

class StatusReactions : public StatusSink {
 public:
  explicit StatusReactions(ControllerCore& core) : core_(core) {}

  // Any thread.
  void OnStatus(int code) override;

  // UI thread: the reaction to one code (505 excepted).
  void React(int code);
  // UI thread: the receiver list from a reading of the engine's table.
  void RebuildReceiverList(const std::vector<CastDevice>& table, const std::string& own_receiver_name);

 private:
  // Engine thread: the table, one log line per record.
  std::vector<CastDevice> ReadReceiverTable();
  // The receiver in use left the list while casting: the cast ends.
  void EndLostCast();

  ControllerCore& core_;
};

}  // namespace vantrel
