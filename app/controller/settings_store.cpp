#include "app/controller/settings_store.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/registry.h"

namespace vantrel {

std::optional<int> ReadSettingInt(std::string_view key, std::string_view name) {
  const auto opened = platform::RegistryKey::Open(key);
  if (!opened) return std::nullopt;
  const auto value = opened->ReadDword(name);
  if (!value) return std::nullopt;
  return static_cast<int>(static_cast<int32_t>(*value));
}

bool WriteSettingInt(std::string_view key, std::string_view name, int value) {
  auto opened = platform::RegistryKey::Create(key);
  if (!opened) return false;
  return opened->Write(name, static_cast<uint32_t>(value));
}

int ReadSplash() { return ReadSettingInt(kSettingsKey, kSplashValue).value_or(1); }

void ClearSplashFlag() { WriteSettingInt(kSettingsKey, kSplashValue, 0); }

bool ConsumeFirstRunMarker(const std::string& marker_path) {
  std::error_code error;
  if (marker_path.empty() || !std::filesystem::exists(std::filesystem::symlink_status(marker_path, error)))
    return false;
  std::filesystem::remove(marker_path, error);
  return true;
}

std::optional<int> NormaliseCaptureRate() {
  auto key = platform::RegistryKey::Open(kCaptureFilterKey);
  if (!key) return std::nullopt;
  const auto rate = key->ReadDword(kMaxFpsValue);
  if (!rate) return std::nullopt;
  if (*rate == 0) {
    key->Write(kMaxFpsValue, uint32_t{30});
    return 30;
  }
  return static_cast<int>(static_cast<int32_t>(*rate));
}

}  // namespace vantrel
