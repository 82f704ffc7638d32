#include "app/controller/phone_receiver.h"

#include <unistd.h>

#include "app/services/log/log_file.h"

namespace vantrel {
namespace {

class UnavailablePhoneReceiver final : public PhoneReceiver {
 public:
  void Configure(int, int, const std::string&, ReceiverCallback) override {}
  bool StartService() override {
    CLogFile::WriteLine("phone receiver service: not available in this build");
    return false;
  }
  void StopService() override {}
  std::string DeviceName() override { return {}; }
  void SetConfig(int, int) override {}
  int PlayerStatus(int, int) override { return 0; }
};

}  // namespace

std::unique_ptr<PhoneReceiver> MakeUnavailablePhoneReceiver() { return std::make_unique<UnavailablePhoneReceiver>(); }

std::string ReceiverName(PhoneReceiver& phone) {
  std::string name = phone.DeviceName();
  if (!name.empty()) return name;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

}  // namespace vantrel
