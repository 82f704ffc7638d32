// The calls the controller makes into the sender library. The program's
// implementation forwards to the exported C interface (sender/api/tarnels.h);
// tests use a recording fake.
#pragma once

#include <string>

namespace vantrel {

class SenderLibrary {
 public:
  virtual ~SenderLibrary() = default;
  virtual int StopVantrel() = 0;
  virtual void StopMdnsService() = 0;
  virtual int StopMedia() = 0;
  // One line to the library's diagnostic log (DebugOutput).
  virtual void DebugLine(const std::string& text) = 0;
};

}  // namespace vantrel
