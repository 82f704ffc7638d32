// The one registered status callback and the way every module raises a code.
#pragma once

#include "sender/api/tarnels.h"

namespace tarnels {

// Replaces the callback (null silences the library); returns the new one.
StatusCallback SetStatusCallback(StatusCallback callback);

// Calls the registered callback with code, or does nothing when none is set.
// May run on any thread, including several at once.
void RaiseStatus(int code);

}  // namespace tarnels
