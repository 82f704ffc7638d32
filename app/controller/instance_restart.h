// The program's restart of itself: the running instance hands its claim
// over (SingleInstance::Release), then starts its own executable anew.
#pragma once

#include <string>
#include <vector>

#include "app/controller/program_launcher.h"
#include "app/controller/single_instance.h"

namespace vantrel {

class InstanceRestart final : public ProgramLauncher {
 public:
  // The program restarts without arguments; a test may pass some.
  explicit InstanceRestart(SingleInstance& instance, std::vector<std::string> arguments = {})
      : instance_(instance), arguments_(std::move(arguments)) {}
  bool StartNewInstance() override;

 private:
  SingleInstance& instance_;
  std::vector<std::string> arguments_;
};

}  // namespace vantrel
