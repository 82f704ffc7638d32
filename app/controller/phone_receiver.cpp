/*
 * Picks the announced receiver name: the service's own name when it has one, else the host name.
 */
#include "app/controller/phone_receiver.h"

#include "platform/tcp.h"

namespace vantrel {

std::string ReceiverName(PhoneReceiver& phone) {
  std::string name = phone.DeviceName();
  if (!name.empty()) return name;
  return platform::HostName();
}

}  // namespace vantrel
