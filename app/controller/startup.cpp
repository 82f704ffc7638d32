#include "app/controller/startup.h"

#include "app/controller/settings_store.h"

namespace vantrel {

int RunProgram(StartupHost& host, RunParams& run_params) {
  // A second start only asks the first to show itself and ends silently.
  if (!host.ClaimSingleInstance()) return 0;
  const bool show_help = ReadSplash() == 1;
  host.InitUsageReporter();
  host.LoadGzipLibrary();
  if (show_help) host.RunHelpPages();
  host.RunMainWindow();
  // Process exit: the map goes to its file (not at all when empty), then away;
  // the usage record ends last, after every window that raised events.
  run_params.SaveRunParams();
  run_params.Clear();
  host.ShutdownUsageReporter();
  return 0;
}

}  // namespace vantrel
