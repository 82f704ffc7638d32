// The start-up sequence's side in the program: the single-instance socket,
// the online services' process-wide parts (usage record, gzip module), the
// first-run guide and the main window's run.
#pragma once

#include "app/controller/instance_restart.h"
#include "app/controller/run_params.h"
#include "app/controller/single_instance.h"
#include "app/controller/startup.h"

namespace vantrel {

class QtStartupHost : public StartupHost {
 public:
  explicit QtStartupHost(RunParams& run_params) : run_params_(run_params) {}

  bool ClaimSingleInstance() override { return instance_.Claim(); }
  void InitUsageReporter() override;
  void LoadGzipLibrary() override;
  // The first-run guide; however it ends, "splash" = 0 is stored.
  void RunHelpPages() override;
  void RunMainWindow() override;
  void ShutdownUsageReporter() override;

 private:
  RunParams& run_params_;
  SingleInstance instance_;
  InstanceRestart restart_{instance_};
};

}  // namespace vantrel
