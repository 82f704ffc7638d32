#include "app/controller/startup.h"

#include "app/controller/settings_store.h"

namespace vantrel {

int RunProgram(StartupHost& host, RunParams& run_params) {
  // A second start only asks the first to show itself and ends silently.
  if (!host.ClaimSingleInstance()) return 0;
  if (ReadSplash() == 1) host.RunHelpPages();
  host.RunMainWindow();
  // Process exit: the map goes to its file (not at all when empty), then away.
  run_params.SaveRunParams();
  run_params.Clear();
  return 0;
}

}  // namespace vantrel
