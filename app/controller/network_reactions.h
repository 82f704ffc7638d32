// What the main window does when the PC's connectivity changes. Only while
// the phone receiver service runs does a change matter: a network that came
// back restarts the program (the new instance reopens the service); a loss
// stops discovery and the service and shows the window without receivers.
#pragma once

#include "app/controller/controller_core.h"

namespace vantrel {

class NetworkReactions {
 public:
  explicit NetworkReactions(ControllerCore& core) : core_(core) {}

  // A change notice, on the UI thread: connected is true while any network is.
  void OnNetworkChanged(bool connected);

 private:
  void RestartProgram();
  void StopNetworkServices();

  ControllerCore& core_;
};

}  // namespace vantrel
