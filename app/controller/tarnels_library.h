// The controller's calls into the sender library, through its exported C
// interface exactly as an outside caller uses it.
#pragma once

#include "app/controller/sender_library.h"

namespace vantrel {

class TarnelsLibrary : public SenderLibrary {
 public:
  int StopVantrel() override;
  void StopMdnsService() override;
  int StopMedia() override;
  void DebugLine(const std::string& text) override;
};

}  // namespace vantrel
