// The program's stores in the per-user registry layer (platform/registry.h),
// the same one the sender library reads: what the program writes to
// "pixel_s" is what the library's picture-size setting reads.
//
// All values are DWORDs. A value counts as read only when it exists and is a
// DWORD; otherwise the reader keeps its own default. Every failure is silent.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kSettingsKey = "Software\\vantrel";
inline constexpr std::string_view kCaptureFilterKey = "Software\\screen-capture-recorder";

// Value names of the settings key.
inline constexpr std::string_view kSplashValue = "splash";
inline constexpr std::string_view kPcPictureSizeValue = "pixel_s";
inline constexpr std::string_view kPhonePictureSizeValue = "pixel";
inline constexpr std::string_view kPhoneFrameRateValue = "fps_s";
inline constexpr std::string_view kOpenReceiveValue = "openreceive";
// 1: the phone receive toggle starts and stops the phone receiver service
// (otherwise it only says the feature is not open).
inline constexpr std::string_view kPhoneToggleValue = "phonetoggle";
inline constexpr std::string_view kRectLeftValue = "rcleft";
inline constexpr std::string_view kRectTopValue = "rctop";
inline constexpr std::string_view kRectRightValue = "rcright";
inline constexpr std::string_view kRectBottomValue = "rcbottom";
// Value of the capture filter key: the highest capture frame rate.
inline constexpr std::string_view kMaxFpsValue = "default_max_fps";

// A DWORD value as int (the bits reinterpreted, so negative coordinates
// survive); nullopt when the key or value is missing or not a DWORD.
std::optional<int> ReadSettingInt(std::string_view key, std::string_view name);
// Creates the key when needed; false when the write failed.
bool WriteSettingInt(std::string_view key, std::string_view name, int value);

// "splash": 1 (show the help pages) unless a DWORD says otherwise.
int ReadSplash();
void ClearSplashFlag();

// First-run marker ("touchfile"): the installer leaves it, and its presence
// when the main window is built means the first start after an install.
// - Writable program folder (a portable or per-user install): the installer
//   puts the marker in it; the first start finds it and deletes it.
// - Read-only program folder (a system-wide package, e.g. /usr/lib/vantrel):
//   the package ships the marker there, where no user can delete it. Each
//   user's first start after an install or upgrade sees a marker whose
//   identity (device, inode, change time) differs from the one recorded in
//   that user's writable folder ("touchfile.seen"), and records it.
struct FirstRunMarkers {
  std::string writable_marker;  // writable folder + "/touchfile"
  std::string packaged_marker;  // read-only program folder + "/touchfile"; empty when the folder is writable
  std::string seen_record;      // writable folder + "/touchfile.seen"
};
bool ConsumeFirstRunMarker(const FirstRunMarkers& markers);

// The same with marker_path as the writable marker, the record next to it,
// and the running program's folder as the packaged marker's when the program
// may not write there.
bool ConsumeFirstRunMarker(const std::string& marker_path);

inline constexpr std::string_view kFirstRunMarkerName = "touchfile";
inline constexpr std::string_view kFirstRunSeenName = "touchfile.seen";

// Replaces a stored "default_max_fps" of 0 by 30. Returns the rate as stored
// afterwards, nullopt when the key or a DWORD value is missing.
std::optional<int> NormaliseCaptureRate();

}  // namespace vantrel
