#include "app/controller/phone_receiver.h"

#include <unistd.h>

namespace vantrel {

std::string ReceiverName(PhoneReceiver& phone) {
  std::string name = phone.DeviceName();
  if (!name.empty()) return name;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

}  // namespace vantrel
