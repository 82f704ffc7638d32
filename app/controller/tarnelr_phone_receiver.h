// The phone receiver service over its two libraries' C calls: the receiver
// service (libtarnelrSDK) and the player (libmirelo) that shows what it
// receives.
#pragma once

#include <memory>

#include "app/controller/phone_receiver.h"

namespace vantrel {

// One per process: the service keeps one plain callback, which forwards to
// the callback of the newest Configure until the adapter is gone.
std::unique_ptr<PhoneReceiver> MakeLibraryPhoneReceiver();

}  // namespace vantrel
