/*
 * Runs one update check in a fixed order: fetch the version file and release notes, compare
 * versions, probe the installer, ask the user, download and check the package, ask to install,
 * open it, then quit. Check stops at the first failing step and returns its UpdateCheckResult.
 * DownloadInstaller and the launcher report success as a bool. expected_length_ carries the probed
 * installer length from Check to DownloadInstaller, and server texts are converted to UTF-8 before
 * the prompt shows them.
 */
#include "app/services/update/online_updater.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/services/common/ansi_text.h"
#include "app/services/common/service_log.h"
#include "app/services/update/version_compare.h"

extern char** environ;

namespace vantrel::services {
namespace {

// A text cut at a byte limit may end inside a UTF-8 sequence; drop that tail.
std::string_view WithoutCutSequence(std::string_view text) {
  size_t i = text.size();
  size_t back = 0;
  // Walks back over at most four continuation bytes (10xxxxxx) to reach the lead byte of the last
  // sequence.
  while (i > 0 && back < 4 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i == 0) return text;
  const auto lead = static_cast<unsigned char>(text[i - 1]);
  // A lead byte of 0xF0 or above starts four bytes, 0xE0 three and 0xC0 two; a text ending in E4
  // B8 has one continuation, and 1 + 1 < 3, so both bytes are dropped.
  const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (expected > 1 && back + 1 < expected) return text.substr(0, i - 1);
  return text;
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The length comes from the lead byte's high bits; a stray continuation byte, or 0xF8 and
    // above, gives 0 and fails, as does a sequence running past the end.
    const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// The server's texts are in the ANSI code page (GBK); UTF-8 texts are taken as they are.
std::string ServerTextToUtf8(const std::string& text) {
  // The possibly cut tail is dropped before the test, so a text clipped at the fetch limit still
  // passes as UTF-8; otherwise the whole untrimmed text goes to AnsiToUtf8.
  const std::string_view whole = WithoutCutSequence(text);
  if (IsValidUtf8(whole)) return std::string(whole);
  return AnsiToUtf8(text);
}

}  // namespace

std::string BuildConfirmText(const std::string& version, const std::string& notes) {
  return "Qinlu投屏有新的版本，是否进行升级？\r\nQinlu投屏PC版 v" + version + "\r\n\r\n更新内容如下：\r\n" + notes;
}

std::string BuildInstallFailedText(const std::string& package_path) {
  return "无法打开软件包安装程序。新版本已下载到：\r\n" + package_path + "\r\n请手动安装。";
}

bool IsDebianPackage(const std::string& path) {
  // "!<arch>\n", then the first member's 60-byte header, whose name field
  // (16 bytes, blank-padded, sometimes ending in "/") names "debian-binary".
  constexpr std::string_view kArchiveMagic = "!<arch>\n";
  constexpr std::string_view kFirstMember = "debian-binary";
  // Reads exactly 21 bytes, the 8-byte magic and the first 13 bytes of the member name, so blank
  // padding or a "/" after the name is never compared.
  char head[kArchiveMagic.size() + kFirstMember.size()] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  const std::string_view bytes(head, got);
  return bytes.size() == sizeof head && bytes.starts_with(kArchiveMagic) &&
         bytes.substr(kArchiveMagic.size()) == kFirstMember;
}

bool DesktopInstallerLauncher::Launch(const std::string& path) {
  if (opener_.empty()) return false;
  std::vector<char*> argv;
  // argv is opener_ followed by the package path and a null end; the pointers stay valid while
  // opener_ and path live, which covers the spawn.
  for (const std::string& arg : opener_) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned != 0) {
    SERVICE_LOG("cannot run %s to open %s: %s", argv[0], path.c_str(), std::strerror(spawned));
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait_;
  // Polls every 50 ms until wait_ passes; an opener that exits with 0 in that time is success, and
  // any other exit or a signal is failure.
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
      SERVICE_LOG("%s could not open %s (status %d)", argv[0], path.c_str(),
                  WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return false;
    }
    if (ended < 0 && errno != EINTR) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Still running: the opener shows the installer itself. Reap it when it ends.
  std::thread([child] { waitpid(child, nullptr, 0); }).detach();
  return true;
}

UpdateCheckResult COnlineUpdater::Check(const std::stop_token& stop) {
  if (settings_.base_url.empty()) return UpdateCheckResult::kNoConnection;
  if (settings_.is_connected && !settings_.is_connected()) {
    SERVICE_LOG("update check skipped: no network connection");
    return UpdateCheckResult::kNoConnection;
  }

  // Both texts, each capped at kUpdateTextMaxBytes, are fetched before the own version is
  // examined, so a missing server file is reported even when that version is unknown.
  const FetchResult latest_file = FetchText(settings_.base_url + "pclatest.ini", kUpdateTextMaxBytes, stop);
  if (!latest_file.reached) {
    SERVICE_LOG("update: pclatest.ini not fetched: %s", latest_file.error.c_str());
    return UpdateCheckResult::kOpenFailed;
  }
  if (latest_file.text.empty()) return UpdateCheckResult::kEmptyFile;
  const FetchResult notes_file = FetchText(settings_.base_url + "pcupdate.txt", kUpdateTextMaxBytes, stop);
  if (!notes_file.reached) {
    SERVICE_LOG("update: pcupdate.txt not fetched: %s", notes_file.error.c_str());
    return UpdateCheckResult::kOpenFailed;
  }
  if (notes_file.text.empty()) return UpdateCheckResult::kEmptyFile;

  if (settings_.own_version.empty()) return UpdateCheckResult::kOwnVersionUnknown;
  const LatestVersionInfo latest = ParseLatestVersion(latest_file.text);
  // Only a result of 1, meaning the listed version is newer, goes on.
  if (CompareVersions(latest.version, settings_.own_version) != 1) return UpdateCheckResult::kNotNewer;

  const std::string installer_url = settings_.base_url + kInstallerFileName;
  const HeadResult probe = ProbeUrl(installer_url, stop);
  // Stored before the reachability test; DownloadInstaller falls back to it when the version file
  // lists no size.
  expected_length_ = probe.content_length;
  if (!probe.reached) {
    SERVICE_LOG("update: %s not available: %s", installer_url.c_str(), probe.error.c_str());
    return UpdateCheckResult::kOpenFailed;
  }

  const std::string notes = ServerTextToUtf8(notes_file.text);
  const std::string version = ServerTextToUtf8(latest.version);
  if (prompt_.AskToUpgrade(version, notes) != UpgradeAnswer::kUpdateNow) return UpdateCheckResult::kDeclined;
  if (!DownloadInstaller(installer_url, latest, stop)) return UpdateCheckResult::kDownloadFailed;
  if (!prompt_.ConfirmInstall(kConfirmTitle, BuildConfirmText(version, notes))) return UpdateCheckResult::kDeclined;

  if (!launcher_.Launch(InstallerPath())) {
    prompt_.ShowInstallFailed(BuildInstallFailedText(InstallerPath()));
    return UpdateCheckResult::kInstallerNotStarted;
  }
  std::this_thread::sleep_for(settings_.quit_delay);
  prompt_.QuitProgram();
  return UpdateCheckResult::kInstallerStarted;
}

bool COnlineUpdater::DownloadInstaller(const std::string& url, const LatestVersionInfo& latest, const std::stop_token& stop) {
  const std::string final_path = InstallerPath();
  const std::string part_path = final_path + ".part";
  // The download stops as soon as it would exceed what was announced.
  const int64_t expected_total = latest.installer_size.value_or(expected_length_);
  const DownloadResult download = DownloadToFile(
      url, part_path, expected_total,
      [this](int64_t received, int64_t total) { prompt_.ShowDownloadProgress(received, total); }, stop,
      expected_total >= 0 ? expected_total : kMaxInstallerBytes);

  std::string refusal;
  // The checks run in this order and the first failing one names the refusal; for example, a
  // listed size of 1000 with 999 bytes written fails the size check before any digest is compared.
  if (!download.complete) {
    refusal = download.error;
  } else if (download.content_length >= 0 && download.content_length != download.bytes_written) {
    refusal = "received " + std::to_string(download.bytes_written) + " of " +
              std::to_string(download.content_length) + " bytes";
  } else if (latest.installer_size && *latest.installer_size != download.bytes_written) {
    refusal = "size " + std::to_string(download.bytes_written) + " differs from the listed " +
              std::to_string(*latest.installer_size);
  } else if (!latest.sha256_hex.empty() && latest.sha256_hex != download.sha256_hex) {
    refusal = "sha256 differs from the listed digest";
  } else if (!latest.md5_hex.empty() && latest.md5_hex != download.md5_hex) {
    refusal = "md5 differs from the listed digest";
  } else if (download.bytes_written == 0) {
    refusal = "empty installer";
  } else if (!IsDebianPackage(part_path)) {
    refusal = "not a Debian package";
  }
  if (!refusal.empty()) {
    SERVICE_LOG("update: installer download refused: %s", refusal.c_str());
    // The partial file is removed on every refusal, and the final name is not written.
    std::remove(part_path.c_str());
    return false;
  }
  // Only a package that passed every check gets the installer's name; a failed rename also removes
  // the partial file.
  if (std::rename(part_path.c_str(), final_path.c_str()) != 0) {
    SERVICE_LOG("update: cannot move the installer to %s", final_path.c_str());
    std::remove(part_path.c_str());
    return false;
  }
  return true;
}

}  // namespace vantrel::services
