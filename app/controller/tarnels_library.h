// The controller's calls into the casting engine, through its exported C
// interface exactly as an outside caller uses it.
//
// The engine keeps one plain status callback for the process; the adapter
// registers one function that forwards to the current sink, and counts the
// calls in flight so that replacing the sink can wait for them.
#pragma once

#include "app/controller/sender_library.h"

namespace vantrel {

class TarnelsLibrary : public SenderLibrary {
 public:
  TarnelsLibrary() = default;
  ~TarnelsLibrary() override;  // silences the callback when this adapter set it

  void SetStatusSink(StatusSink* sink) override;
  int StartVantrel(const std::string& ip, int raop_port, int airplay_port) override;
  int StopVantrel() override;
  int StartMdnsService() override;
  void StopMdnsService() override;
  int ServiceBrowse() override;
  int GetDeviceNum() override;
  std::optional<CastDevice> GetCastDevice(int index) override;
  int StartMedia(const std::string& ip, int quenta_port, const std::string& url) override;
  int StopMedia() override;
  std::vector<WindowsAppInfo> GetWindowsAppInfo() override;
  void DebugLine(const std::string& text) override;

 private:
  void ReplaceSink(StatusSink* sink);
  bool sink_set_ = false;
};

}  // namespace vantrel
