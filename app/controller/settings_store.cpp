/*
 * Reads and writes DWORD settings through the registry layer, and decides whether this start is
 * the first one after an install. ConsumeFirstRunMarker deletes a writable marker when one exists.
 * Otherwise it compares the packaged marker's file identity with the record kept in the writable
 * folder, and rewrites that record when they differ. The string overload builds the three paths
 * from the marker path and the program folder. NormaliseCaptureRate rewrites a stored frame rate
 * of 0 as 30.
 */
#include "app/controller/settings_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "app/services/system/program_folder.h"
#include "platform/registry.h"

namespace vantrel {

std::optional<int> ReadSettingInt(std::string_view key, std::string_view name) {
  const auto opened = platform::RegistryKey::Open(key);
  if (!opened) return std::nullopt;
  const auto value = opened->ReadDword(name);
  if (!value) return std::nullopt;
  // Example: a stored 0xFFFFFFFF reads back as -1.
  return static_cast<int>(static_cast<int32_t>(*value));
}

bool WriteSettingInt(std::string_view key, std::string_view name, int value) {
  auto opened = platform::RegistryKey::Create(key);
  if (!opened) return false;
  // Negative values round-trip: -1 is stored as 0xFFFFFFFF.
  return opened->Write(name, static_cast<uint32_t>(value));
}

// A missing value means the help pages are shown.
int ReadSplash() { return ReadSettingInt(kSettingsKey, kSplashValue).value_or(1); }

void ClearSplashFlag() { WriteSettingInt(kSettingsKey, kSplashValue, 0); }

namespace {

// What tells one installed marker from the next: a package upgrade or
// reinstall replaces the file, which gives it a new inode and change time.
std::optional<std::string> MarkerIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  // The record holds exactly this text, trailing newline included, so reading it back compares
  // equal byte for byte.
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" +
         std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec) + "\n";
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads at most 256 bytes; a missing file gives an empty string, which never equals an identity.
  std::string text(256, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

bool ConsumeFirstRunMarker(const FirstRunMarkers& markers) {
  std::error_code error;
  if (!markers.writable_marker.empty() &&
      std::filesystem::exists(std::filesystem::symlink_status(markers.writable_marker, error))) {
    std::filesystem::remove(markers.writable_marker, error);
    return true;
  }
  if (markers.packaged_marker.empty() || markers.seen_record.empty()) return false;
  const std::optional<std::string> identity = MarkerIdentity(markers.packaged_marker);
  // An unreadable marker or an unchanged identity means this is not a first run.
  if (!identity || ReadSmallFile(markers.seen_record) == *identity) return false;
  // A failed write is not reported; the start still counts as a first run.
  std::ofstream(markers.seen_record, std::ios::binary | std::ios::trunc) << *identity;
  return true;
}

bool ConsumeFirstRunMarker(const std::string& marker_path) {
  FirstRunMarkers markers;
  markers.writable_marker = marker_path;
  if (!marker_path.empty()) {
    markers.seen_record = (std::filesystem::path(marker_path).parent_path() / kFirstRunSeenName).string();
  }
  const std::string program_folder = GetProgramFolder();
  // The packaged marker is used only for a folder the program may not write; a writable folder
  // relies on the writable marker alone.
  if (!program_folder.empty() && ::access(program_folder.c_str(), W_OK) != 0) {
    markers.packaged_marker = program_folder + "/" + std::string(kFirstRunMarkerName);
  }
  return ConsumeFirstRunMarker(markers);
}

std::optional<int> NormaliseCaptureRate() {
  auto key = platform::RegistryKey::Open(kCaptureFilterKey);
  if (!key) return std::nullopt;
  const auto rate = key->ReadDword(kMaxFpsValue);
  if (!rate) return std::nullopt;
  // 0 is written back as 30 and returned; other values pass through, reinterpreted as signed.
  if (*rate == 0) {
    key->Write(kMaxFpsValue, uint32_t{30});
    return 30;
  }
  return static_cast<int>(static_cast<int32_t>(*rate));
}

}  // namespace vantrel
