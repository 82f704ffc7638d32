// Starting a new instance of this program, for the restart after a network
// came back. The running instance first gives up its claim as the one
// instance, so that the new process does not take the old window, still
// ending, for a running instance and end itself.
#pragma once

namespace vantrel {

class ProgramLauncher {
 public:
  virtual ~ProgramLauncher() = default;
  // Starts the program's own executable without arguments; false when it
  // could not be started (the reason is in the program's log).
  virtual bool StartNewInstance() = 0;
};

}  // namespace vantrel
