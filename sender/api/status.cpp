#include "sender/api/status.h"

#include <atomic>

namespace tarnels {
namespace {
std::atomic<StatusCallback> g_callback{nullptr};
}

StatusCallback SetStatusCallback(StatusCallback callback) {
  g_callback.store(callback);
  return callback;
}

void RaiseStatus(int code) {
  if (StatusCallback callback = g_callback.load()) callback(code);
}

}  // namespace tarnels

extern "C" TARNELS_API int addVantrelCallback(StatusCallback callback) {
  // The interface hands the pointer back as an int; only its truthiness is meaningful on 64-bit.
  return static_cast<int>(reinterpret_cast<intptr_t>(tarnels::SetStatusCallback(callback)));
}
