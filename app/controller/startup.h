// The program's start and end: one instance per user session, the help pages
// while "splash" is 1, the main window's run, and the run parameters saved
// once the window is gone.
#pragma once

#include "app/controller/run_params.h"

namespace vantrel {

// What the windowing side provides to the start-up sequence.
class StartupHost {
 public:
  virtual ~StartupHost() = default;
  // Becomes the one instance of this user session. False when another
  // instance runs: it has then been asked to restore and raise its window.
  virtual bool ClaimSingleInstance() = 0;
  // Runs the help pages modally; closing them clears "splash".
  virtual void RunHelpPages() = 0;
  // Builds the main window, runs it until it ends, and tears it down.
  virtual void RunMainWindow() = 0;
};

// The start-up sequence; returns the process exit status.
int RunProgram(StartupHost& host, RunParams& run_params);

}  // namespace vantrel
