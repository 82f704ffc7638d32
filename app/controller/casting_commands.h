// The cast button and the three casting modes (the whole PC screen, one
// application window, a media file).
#pragma once

#include "app/controller/controller_core.h"
#include "app/controller/media_push.h"
#include "app/controller/window_pick.h"

namespace vantrel {

class CastingCommands {
 public:
  CastingCommands(ControllerCore& core, WindowPick& windows, MediaPush& media)
      : core_(core), windows_(windows), media_(media) {}

  // The cast button: starts or stops casting in the current mode.
  void ToggleCast();
  // A mode button or its label. Refused while casting in another mode.
  void ChooseMode(CastMode mode);
  // The mode buttons show the current mode.
  void ShowModeButtons();

 private:
  void StartMirroring();
  void StopMirroring();

  ControllerCore& core_;
  WindowPick& windows_;
  MediaPush& media_;
};

}  // namespace vantrel
