/*
 * Releases the single-instance claim so that the new process can take it, then starts the
 * executable and logs any failure.
 */
#include "app/controller/instance_restart.h"

#include "app/services/log/log_file.h"
#include "platform/own_process.h"

namespace vantrel {

bool InstanceRestart::StartNewInstance() {
  instance_.Release();
  std::string error;
  if (platform::StartOwnExecutable(arguments_, &error) < 0) {
    CLogFile::WriteLine("restart: " + error);
    return false;
  }
  return true;
}

}  // namespace vantrel
