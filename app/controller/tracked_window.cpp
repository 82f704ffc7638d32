/*
 * Writing creates the capture settings key when it is missing, while clearing only opens it, so
 * clearing never creates the key.
 */
#include "app/controller/tracked_window.h"

#include <cstdint>

#include "app/controller/settings_store.h"
#include "platform/registry.h"

namespace vantrel {
namespace {
constexpr std::string_view kTrackedWindowValue = "hwnd_to_track";
}

void WriteTrackedWindow(WindowHandle window) {
  if (auto key = platform::RegistryKey::Create(kCaptureFilterKey))
    key->Write(kTrackedWindowValue, static_cast<uint32_t>(window));
}

void ClearTrackedWindow() {
  if (auto key = platform::RegistryKey::Open(kCaptureFilterKey)) key->Delete(kTrackedWindowValue);
}

}  // namespace vantrel
