// The calls the controller makes into the casting engine. The program's
// implementation (tarnels_library.h) forwards to the engine's exported C
// interface, sender/api/tarnels.h; tests use a recording fake.
//
// Threads: the controller makes the session and discovery calls on its
// command worker, never on the UI thread (a call may block for seconds, and
// the engine raises statuses inside some of them). GetDeviceNum and
// GetCastDevice are read inside the status sink's 505 notice, on the engine's
// thread, where the engine's receiver table is consistent.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sender/api/tarnels.h"

namespace vantrel {

// Receives the engine's status codes (see tarnels.h), on the engine's
// threads and, inside StopMedia, on the caller's.
class StatusSink {
 public:
  virtual ~StatusSink() = default;
  virtual void OnStatus(int code) = 0;
};

class SenderLibrary {
 public:
  virtual ~SenderLibrary() = default;

  // addVantrelCallback: statuses go to sink from now on; null silences them.
  // Returns once no call to the previous sink is running any more, so the
  // previous sink may be destroyed then (not to be called from inside a sink).
  virtual void SetStatusSink(StatusSink* sink) = 0;

  // startVantrel with the primary screen; ports as the engine's decimal text.
  virtual int StartVantrel(const std::string& ip, int raop_port, int airplay_port) = 0;
  virtual int StopVantrel() = 0;

  virtual int StartMdnsService() = 0;
  virtual void StopMdnsService() = 0;
  virtual int ServiceBrowse() = 0;
  virtual int GetDeviceNum() = 0;
  // getCastDevice into a zeroed record; nullopt when the index is out of range.
  virtual std::optional<CastDevice> GetCastDevice(int index) = 0;

  virtual int StartMedia(const std::string& ip, int quenta_port, const std::string& url) = 0;
  virtual int StopMedia() = 0;

  // getWindowsAppInfo: applications with their windows, titles in GBK.
  virtual std::vector<WindowsAppInfo> GetWindowsAppInfo() = 0;

  // One line to the engine's diagnostic log (DebugOutput).
  virtual void DebugLine(const std::string& text) = 0;
};

}  // namespace vantrel
