// The program's start and end: one instance per user session, the usage
// record and the gzip module, the help pages while "splash" is 1, the main
// window's run, and at exit the run parameters saved and the usage record
// shut down.
#pragma once

#include "app/controller/run_params.h"

namespace vantrel {

// What the windowing side and the services provide to the start-up sequence.
class StartupHost {
 public:
  virtual ~StartupHost() = default;
  // Becomes the one instance of this user session. False when another
  // instance runs: it has then been asked to restore and raise its window.
  virtual bool ClaimSingleInstance() = 0;
  // The usage record (analytics) for this run; off when no collector is configured.
  virtual void InitUsageReporter() = 0;
  // The gzip module next to the program, for gzip-encoded service answers.
  virtual void LoadGzipLibrary() = 0;
  // Runs the help pages modally; closing them clears "splash".
  virtual void RunHelpPages() = 0;
  // Builds the main window, runs it until it ends, and tears it down.
  virtual void RunMainWindow() = 0;
  // Stops a running upload and ends the usage record; the last step at exit.
  virtual void ShutdownUsageReporter() = 0;
};

// The start-up sequence, in this order: claim the instance (a second start
// ends here), read "splash", InitUsageReporter, LoadGzipLibrary, the help
// pages when "splash" is 1, the main window's run; then SaveRunParams, the
// map released, ShutdownUsageReporter. Returns the process exit status.
int RunProgram(StartupHost& host, RunParams& run_params);

}  // namespace vantrel
