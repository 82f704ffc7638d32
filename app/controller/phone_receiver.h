// The phone receiver service: two libraries outside this program (a receiver
// service and a player) that let phones mirror to this PC. The controller
// configures, starts and stops it; the service reports through the receiver
// callback on its own threads.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace vantrel {

class PhoneReceiver {
 public:
  // Called on the service's threads with (type, value); returns what the
  // player's status handler returns for them.
  using ReceiverCallback = std::function<int(int type, int value)>;

  virtual ~PhoneReceiver() = default;
  // Configures the next start (setKestra): picture size asked of phones
  // (0 x 0: none), the name phones see, the receiver callback.
  virtual void Configure(int width, int height, const std::string& name, ReceiverCallback callback) = 0;
  // startVantrelService; false when the service cannot run here.
  virtual bool StartService() = 0;
  // stopVantrelService; safe when not started.
  virtual void StopService() = 0;
  // getDeviceName: the service's receiver name, empty when it has none.
  virtual std::string DeviceName() = 0;
  // setConfig(what, value).
  virtual void SetConfig(int what, int value) = 0;
  // The player's status handler (kestraStatusHandle).
  virtual int PlayerStatus(int type, int value) = 0;
};

// The name this PC's receiver announces: the service's name, else the host name.
std::string ReceiverName(PhoneReceiver& phone);

}  // namespace vantrel
