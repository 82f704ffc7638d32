// Choosing a receiver: a click on a row of the receiver list, and switching
// the running cast to another receiver. Mirroring restarts one second after
// the old session was stopped (timer 4); a media push restarts at once.
#pragma once

#include "app/controller/controller_core.h"
#include "app/controller/media_push.h"

namespace vantrel {

class ReceiverSwitch {
 public:
  ReceiverSwitch(ControllerCore& core, MediaPush& media) : core_(core), media_(media) {}

  // A row was clicked: it moves to the top and is selected; while casting,
  // a confirmed click switches the cast to that receiver.
  void SelectReceiverRow(int row);
  // The selected row becomes the selected receiver; then the push restarts
  // (media file) or casting restarts in a second (timer 4).
  void ChooseSelectedReceiver();
  // Timer 4: mirroring to the selected receiver.
  void StartCastingToSelected();

 private:
  ControllerCore& core_;
  MediaPush& media_;
};

}  // namespace vantrel
