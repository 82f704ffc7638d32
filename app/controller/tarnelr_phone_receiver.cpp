#include "app/controller/tarnelr_phone_receiver.h"

#include <mutex>

#include "app/services/log/log_file.h"
#include "mirelo.h"
#include "tarnelr_sdk.h"

namespace vantrel {
namespace {

// The service's callback has no room for a context pointer. Calls hold the
// lock, so replacing or removing the callback waits for one in flight; the
// callback only posts its reactions, so holding it is short.
std::mutex g_callback_mutex;
PhoneReceiver::ReceiverCallback g_callback;

int ForwardStatus(int type, int value) {
  std::lock_guard lock(g_callback_mutex);
  return g_callback ? g_callback(type, value) : kestraStatusHandle(type, value);
}

class LibraryPhoneReceiver final : public PhoneReceiver {
 public:
  ~LibraryPhoneReceiver() override {
    stopVantrelService();
    std::lock_guard lock(g_callback_mutex);
    g_callback = nullptr;
  }

  void Configure(int width, int height, const std::string& name, ReceiverCallback callback) override {
    {
      std::lock_guard lock(g_callback_mutex);
      g_callback = std::move(callback);
    }
    if (setKestra(width, height, name.c_str(), &ForwardStatus, &outputStream, nullptr) != 0)
      CLogFile::WriteLine("phone receiver service: picture size " + std::to_string(width) + "x" +
                          std::to_string(height) + " refused");
  }
  bool StartService() override {
    const int result = startVantrelService();
    if (result != 0) CLogFile::WriteLine("phone receiver service: start failed (" + std::to_string(result) + ")");
    return result == 0;
  }
  void StopService() override { stopVantrelService(); }
  std::string DeviceName() override {
    char name[256] = {};
    getDeviceName(name, 255);
    return name;
  }
  void SetConfig(int what, int value) override { setConfig(what, value); }
  int PlayerStatus(int type, int value) override { return kestraStatusHandle(type, value); }
};

}  // namespace

std::unique_ptr<PhoneReceiver> MakeLibraryPhoneReceiver() { return std::make_unique<LibraryPhoneReceiver>(); }

}  // namespace vantrel
