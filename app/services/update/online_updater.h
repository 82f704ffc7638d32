// COnlineUpdater: one update check against the update server's three files
// below "/update/tarnel/": "pclatest.ini", "pcupdate.txt" and the installer,
// which on Linux is the Debian package "vantrel.deb". The package is checked
// (announced size, listed digest, Debian package format) before it is handed
// to the desktop's package installer, and the program quits only once that
// has started.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>

#include "app/services/update/latest_version.h"
#include "app/services/update/update_prompt.h"
#include "app/services/update/url_fetch.h"

namespace vantrel::services {

enum class UpdateCheckResult {
  kInstallerStarted = 0,
  kNoConnection = 1,     // no update server configured, or the system reports no network
  kOpenFailed = 2,       // a file could not be fetched (no answer, or a status other than 200)
  kEmptyFile = 3,        // "pclatest.ini" or "pcupdate.txt" gave no bytes
  kDownloadFailed = 4,   // the installer download failed or failed its size or digest check
  kOwnVersionUnknown = 5,
  kNotNewer = 6,
  kDeclined = 7,         // the user chose "update next time", closed the prompt, or answered No
  kInstallerNotStarted = 8  // the package was downloaded but the package installer could not be opened
};

inline constexpr size_t kUpdateTextMaxBytes = 4096;
inline constexpr const char* kInstallerFileName = "vantrel.deb";
// Largest installer downloaded when the server announces no size.
inline constexpr int64_t kMaxInstallerBytes = int64_t{1} << 30;
inline constexpr const char* kConfirmTitle = "Qinlu投屏-发现新版本";

struct UpdaterSettings {
  std::string base_url;         // "http://" + host + "/update/tarnel/"
  std::string own_version;      // the program's file version; empty when unreadable
  std::string download_folder;  // writable folder that receives the installer
  // Whether the system has a network connection; unset counts as connected.
  std::function<bool()> is_connected;
  // Pause between starting the installer and ending the program.
  std::chrono::milliseconds quit_delay{1000};
};

// The confirmation text for `version` and `notes`.
std::string BuildConfirmText(const std::string& version, const std::string& notes);
// What the user is told when the package installer could not be opened.
std::string BuildInstallFailedText(const std::string& package_path);

// True when the file starts like a Debian binary package (an ar archive whose
// first member is "debian-binary").
bool IsDebianPackage(const std::string& path);

class COnlineUpdater {
 public:
  COnlineUpdater(UpdaterSettings settings, UpdatePrompt& prompt, InstallerLauncher& launcher)
      : settings_(std::move(settings)), prompt_(prompt), launcher_(launcher) {}

  UpdateCheckResult Check(const std::stop_token& stop = {});

  // Where the installer is stored.
  std::string InstallerPath() const { return settings_.download_folder + "/" + kInstallerFileName; }

 private:
  // Downloads to a temporary name, checks it, and only then gives it the installer's name.
  bool DownloadInstaller(const std::string& url, const LatestVersionInfo& latest, const std::stop_token& stop);

  UpdaterSettings settings_;
  UpdatePrompt& prompt_;
  InstallerLauncher& launcher_;
  int64_t expected_length_ = -1;  // the installer's length as the server announced it, -1 unknown
};

}  // namespace vantrel::services
