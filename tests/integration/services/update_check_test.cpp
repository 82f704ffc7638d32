// The update check against nginx on loopback (gzip and chunked answers)
// serving a real Debian package, with a stand-in for the desktop's package
// installer; and against a scripted peer for downloads that break off or run
// past their announced size.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "app/services/common/ansi_text.h"
#include "app/services/update/online_updater.h"
#include "app/services/update/update_thread.h"
#include "loopback_server.h"
#include "tests/support/nginx_server.h"
#include "scratch_folder.h"

namespace vantrel::services {
namespace {

using testing_support::LoopbackServer;
using vantrel::testing_support::NginxServer;
using testing_support::ReadWholeFile;
using testing_support::ScratchFolder;
using testing_support::ScriptedAnswer;
using testing_support::WriteWholeFile;
namespace fs = std::filesystem;

// Records every question the updater puts to the user and answers from its public fields. Each
// override locks `mutex`, because in the UpdateThread tests the worker thread calls them while the
// test thread reads `last_progress` under the same lock.
class FakePrompt : public UpdatePrompt {
 public:
  UpgradeAnswer AskToUpgrade(const std::string& version, const std::string& notes) override {
    std::lock_guard lock(mutex);
    ++asked;
    shown_version = version;
    shown_notes = notes;
    return answer;
  }
  // Only the received count is kept and the total is ignored, so tests compare `last_progress`
  // with the installer size or with an announced limit.
  void ShowDownloadProgress(int64_t received, int64_t) override {
    std::lock_guard lock(mutex);
    last_progress = received;
  }
  // Returning `confirm` decides whether the finished download reaches the launcher. `confirmed`
  // lets tests show that a download which failed its checks never got this far.
  bool ConfirmInstall(const std::string& title, const std::string& text) override {
    std::lock_guard lock(mutex);
    confirm_title = title;
    confirm_text = text;
    ++confirmed;
    return confirm;
  }
  // This only counts calls: tests expect exactly one quit after the installer started and none
  // when it did not.
  void QuitProgram() override {
    std::lock_guard lock(mutex);
    ++quits;
  }
  void ShowInstallFailed(const std::string& text) override {
    std::lock_guard lock(mutex);
    install_failed_text = text;
  }

  std::mutex mutex;
  // With these defaults an untouched prompt accepts both questions, so a test sets a field only
  // for the step it wants declined.
  UpgradeAnswer answer = UpgradeAnswer::kUpdateNow;
  bool confirm = true;
  int asked = 0, confirmed = 0, quits = 0;
  int64_t last_progress = 0;
  std::string shown_version, shown_notes, confirm_title, confirm_text, install_failed_text;
};

// Copies the file's bytes at launch, so tests see what was on disk when the installer was started,
// and it always reports success. It has no lock, so its fields are read only after Check, Stop or
// a non-empty Result.
class FakeLauncher : public InstallerLauncher {
 public:
  bool Launch(const std::string& path) override {
    launched_path = path;
    launched_content = ReadWholeFile(path);
    ++launches;
    return true;
  }
  int launches = 0;
  std::string launched_path, launched_content;
};

// A real Debian package (built once with dpkg-deb), as the update server
// publishes it for Linux.
const std::string& Installer() {
  // The static initializer builds the package once per process; the scratch folder is removed when
  // the lambda ends and only the bytes are kept. If dpkg-deb fails the result is empty, and SetUp
  // turns that into a failed assertion in every fixture test.
  static const std::string package = [] {
    ScratchFolder folder;
    fs::create_directories(folder.File("root/DEBIAN"));
    fs::create_directories(folder.File("root/usr/share/vantrel-test"));
    WriteWholeFile(folder.File("root/DEBIAN/control"),
                   "Package: vantrel-test\nVersion: 3.2.0.1\nArchitecture: all\n"
                   "Maintainer: Test <test@example.invalid>\nDescription: update test package\n");
    std::string payload;
    // A deterministic 300000-byte payload, so the package is the same on every run. For example, i
    // = 1 gives (7919 + 0) % 251 = 138.
    for (uint32_t i = 0; i < 300000; ++i) payload += static_cast<char>((i * 7919u + i / 613u) % 251u);
    WriteWholeFile(folder.File("root/usr/share/vantrel-test/payload"), payload);
    // --root-owner-group records root as the owner without fakeroot, and -Zgzip compresses the
    // members with gzip. Both paths are single-quoted for the shell.
    const std::string command = "dpkg-deb --root-owner-group -Zgzip --build '" + folder.File("root") + "' '" +
                                folder.File("test.deb") + "' >/dev/null";
    if (std::system(command.c_str()) != 0) return std::string();
    return ReadWholeFile(folder.File("test.deb"));
  }();
  return package;
}

// Lowercase hex of the SHA-256 digest, computed with OpenSSL's one-shot EVP_Digest. `length` comes
// back as 32, giving 64 characters; `two` holds two digits plus the terminating NUL.
std::string Sha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned i = 0; i < length; ++i) {
    snprintf(two, sizeof(two), "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// Each test gets its own scratch tree served by its own nginx. The same release is published under
// /update/tarnel/ (the compressed path in Settings) and under /plain/update/tarnel/, and the
// program folder receives downloads.
class UpdateCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_.File("www/update/tarnel"));
    fs::create_directories(folder_.File("www/plain/update/tarnel"));
    fs::create_directories(folder_.File("nginx"));
    fs::create_directories(folder_.File("program"));
    // CJK text with CRLF line ends, published after Utf8ToAnsi. The first test expects the prompt
    // to get this exact UTF-8 back, so the notes must be converted on the way in.
    notes_utf8_ = "修复投屏断开的问题\r\n";
    for (int i = 0; i < 40; ++i) notes_utf8_ += "improvement line " + std::to_string(i) + "\r\n";
    ASSERT_FALSE(Installer().empty()) << "dpkg-deb could not build the test package";
    Publish("3.2.0.1\r\n", Utf8ToAnsi(notes_utf8_), Installer());
    nginx_ = std::make_unique<NginxServer>(folder_.File("www"), folder_.File("nginx"));
    ASSERT_TRUE(nginx_->running()) << ReadWholeFile(folder_.File("nginx/error.log"));
  }

  // Writes the same three files to both trees, replacing what SetUp published, so a test can use
  // either path without publishing again.
  void Publish(const std::string& latest, const std::string& notes, const std::string& installer) {
    for (const char* base : {"www/update/tarnel/", "www/plain/update/tarnel/"}) {
      WriteWholeFile(folder_.File(std::string(base) + "pclatest.ini"), latest);
      WriteWholeFile(folder_.File(std::string(base) + "pcupdate.txt"), notes);
      WriteWholeFile(folder_.File(std::string(base) + "vantrel.deb"), installer);
    }
  }

  // quit_delay is zero so a run does not pause before QuitProgram; is_connected keeps its default.
  UpdaterSettings Settings(const std::string& own_version = "3.2.0.0", bool compressed = true) {
    UpdaterSettings settings;
    settings.base_url = "http://" + nginx_->HostText() + (compressed ? "/update/tarnel/" : "/plain/update/tarnel/");
    settings.own_version = own_version;
    settings.download_folder = folder_.File("program");
    settings.quit_delay = std::chrono::milliseconds(0);
    return settings;
  }

  // Each call builds a new COnlineUpdater over the same prompt and launcher, so their counters add
  // up across runs within one test.
  UpdateCheckResult Run(UpdaterSettings settings) {
    COnlineUpdater updater(std::move(settings), prompt_, launcher_);
    return updater.Check();
  }

  // A download ends up as program/vantrel.deb; every failing case expects both it and the .part
  // file to be absent.
  bool InstallerOnDisk() const { return fs::exists(folder_.File("program/vantrel.deb")); }
  bool PartialOnDisk() const { return fs::exists(folder_.File("program/vantrel.deb.part")); }

  ScratchFolder folder_;
  std::unique_ptr<NginxServer> nginx_;
  std::string notes_utf8_;
  FakePrompt prompt_;
  FakeLauncher launcher_;
};

TEST_F(UpdateCheckTest, NewerVersionPromptsDownloadsConfirmsAndStartsTheInstaller) {
  EXPECT_EQ(Run(Settings()), UpdateCheckResult::kInstallerStarted);
  EXPECT_EQ(prompt_.asked, 1);
  EXPECT_EQ(prompt_.shown_version, "3.2.0.1");
  EXPECT_EQ(prompt_.shown_notes, notes_utf8_);  // gzip'd and chunked by nginx, GBK on the server
  EXPECT_EQ(prompt_.confirm_title, "Qinlu投屏-发现新版本");
  EXPECT_EQ(prompt_.confirm_text, BuildConfirmText("3.2.0.1", notes_utf8_));
  // Progress equal to the package size shows the last report covered every byte.
  EXPECT_EQ(prompt_.last_progress, static_cast<int64_t>(Installer().size()));
  EXPECT_EQ(launcher_.launches, 1);
  EXPECT_EQ(launcher_.launched_path, folder_.File("program/vantrel.deb"));
  EXPECT_EQ(launcher_.launched_content, Installer());
  EXPECT_EQ(prompt_.quits, 1);
  EXPECT_FALSE(PartialOnDisk());
  // The access log shows the package was fetched from the compressed path, not from the plain
  // tree.
  EXPECT_NE(nginx_->AccessLog().find("GET /update/tarnel/vantrel.deb"), std::string::npos);
}

// The listing's size and sha256 match the package exactly, so both checks pass on the uncompressed
// path.
TEST_F(UpdateCheckTest, UncompressedServerWithListedSizeAndDigest) {
  Publish("3.2.0.1\nsize=" + std::to_string(Installer().size()) + "\nsha256=" + Sha256Hex(Installer()) + "\n",
          "notes", Installer());
  EXPECT_EQ(Run(Settings("3.2.0.0", false)), UpdateCheckResult::kInstallerStarted);
  EXPECT_EQ(launcher_.launched_content, Installer());
}

TEST_F(UpdateCheckTest, DownloadThatFailsItsCheckIsNeverRun) {
  // Each listing adds one check the package fails. The fixture is shared across the loop, so
  // launches and confirmed staying 0 covers all three listings.
  for (const std::string& listing : {"3.2.0.1\nsize=" + std::to_string(Installer().size() + 1) + "\n",
                                     "3.2.0.1\nsha256=" + std::string(64, '0') + "\n",
                                     "3.2.0.1\nmd5=" + std::string(32, '0') + "\n"}) {
    SCOPED_TRACE(listing);
    Publish(listing, "notes", Installer());
    EXPECT_EQ(Run(Settings()), UpdateCheckResult::kDownloadFailed);
    EXPECT_EQ(launcher_.launches, 0);
    EXPECT_EQ(prompt_.confirmed, 0);
    EXPECT_FALSE(InstallerOnDisk());
    EXPECT_FALSE(PartialOnDisk());
  }
}

TEST_F(UpdateCheckTest, DesktopPackageInstallerOpensTheDownloadedPackage) {
  // The stand-in installer reads the package as a real one does and records it.
  const std::string opener = folder_.File("open-package");
  // The script gets the package path as $1 and writes its Package field into "opened" beside
  // itself. A dpkg-deb failure makes it exit 4.
  WriteWholeFile(opener, "#!/bin/sh\ndpkg-deb --field \"$1\" Package > \"$(dirname \"$0\")/opened\" || exit 4\n");
  ::chmod(opener.c_str(), 0755);
  Publish("3.2.0.1\nsize=" + std::to_string(Installer().size()) + "\nsha256=" + Sha256Hex(Installer()) + "\n",
          "notes", Installer());
  DesktopInstallerLauncher launcher({opener});
  COnlineUpdater updater(Settings("3.2.0.0", false), prompt_, launcher);
  EXPECT_EQ(updater.Check(), UpdateCheckResult::kInstallerStarted);
  // "vantrel-test" is the Package line of the control file written in Installer().
  EXPECT_EQ(ReadWholeFile(folder_.File("opened")), "vantrel-test\n");
  EXPECT_EQ(prompt_.quits, 1);
  EXPECT_EQ(prompt_.install_failed_text, "");
}

// One opener exits 4 and the other does not exist. Both are expected to report
// kInstallerNotStarted, show the failure text naming the download, not quit, and keep the file.
TEST_F(UpdateCheckTest, InstallerThatDoesNotOpenKeepsTheProgramRunning) {
  const std::string failing = folder_.File("no-installer");
  WriteWholeFile(failing, "#!/bin/sh\nexit 4\n");  // xdg-open: "the action failed"
  ::chmod(failing.c_str(), 0755);
  for (const std::string& opener : {failing, folder_.File("missing-opener")}) {
    SCOPED_TRACE(opener);
    // Cleared so that the second opener cannot pass on the text left by the first.
    prompt_.install_failed_text.clear();
    DesktopInstallerLauncher launcher({opener});
    COnlineUpdater updater(Settings(), prompt_, launcher);
    EXPECT_EQ(updater.Check(), UpdateCheckResult::kInstallerNotStarted);
    EXPECT_EQ(prompt_.quits, 0);
    EXPECT_EQ(prompt_.install_failed_text, BuildInstallFailedText(folder_.File("program/vantrel.deb")));
    EXPECT_EQ(ReadWholeFile(folder_.File("program/vantrel.deb")), Installer());  // there to install by hand
  }
}

// The size and sha256 are correct for these 5000 'x' bytes, so the failure can only come from the
// content not being a Debian package.
TEST_F(UpdateCheckTest, FileThatIsNoDebianPackageIsNeverOpened) {
  const std::string not_a_package(5000, 'x');
  Publish("3.2.0.1\nsize=5000\nsha256=" + Sha256Hex(not_a_package) + "\n", "notes", not_a_package);
  EXPECT_EQ(Run(Settings("3.2.0.0", false)), UpdateCheckResult::kDownloadFailed);
  EXPECT_EQ(launcher_.launches, 0);
  EXPECT_FALSE(InstallerOnDisk());
  EXPECT_FALSE(PartialOnDisk());
}

TEST_F(UpdateCheckTest, VersionsThatAreNotNewerNeverPrompt) {
  for (const char* latest : {"3.2", "3.2.0.0", "3.1.9.9", "3.2.0.1.7", "no digits"}) {
    SCOPED_TRACE(latest);
    Publish(latest, "notes", Installer());
    EXPECT_EQ(Run(Settings()), UpdateCheckResult::kNotNewer);
  }
  EXPECT_EQ(prompt_.asked, 0);
  EXPECT_EQ(nginx_->AccessLog().find("vantrel.deb"), std::string::npos);
}

TEST_F(UpdateCheckTest, LongNotesAreCutToOneRead) {
  // 10000 bytes of notes arrive at the prompt cut to exactly kUpdateTextMaxBytes; answering Later
  // ends the run without a download.
  Publish("3.2.0.1", std::string(10000, 'n'), Installer());
  prompt_.answer = UpgradeAnswer::kUpdateLater;
  EXPECT_EQ(Run(Settings()), UpdateCheckResult::kDeclined);
  EXPECT_EQ(prompt_.shown_notes, std::string(kUpdateTextMaxBytes, 'n'));
}

// Later sends no package request at all. Now followed by a declined confirmation leaves the
// downloaded file in place with no launch and no quit.
TEST_F(UpdateCheckTest, LaterDownloadsNothingAndNoKeepsTheInstaller) {
  prompt_.answer = UpgradeAnswer::kUpdateLater;
  EXPECT_EQ(Run(Settings()), UpdateCheckResult::kDeclined);
  EXPECT_FALSE(InstallerOnDisk());
  EXPECT_EQ(nginx_->AccessLog().find("GET /update/tarnel/vantrel.deb"), std::string::npos);

  prompt_.answer = UpgradeAnswer::kUpdateNow;
  prompt_.confirm = false;
  EXPECT_EQ(Run(Settings()), UpdateCheckResult::kDeclined);
  EXPECT_TRUE(InstallerOnDisk());
  EXPECT_EQ(launcher_.launches, 0);
  EXPECT_EQ(prompt_.quits, 0);
}

// The connection check comes before any request, since the access log stays empty.
TEST_F(UpdateCheckTest, MissingEmptyOrUnreadableInputs) {
  UpdaterSettings offline = Settings();
  offline.is_connected = [] { return false; };
  EXPECT_EQ(Run(offline), UpdateCheckResult::kNoConnection);
  EXPECT_EQ(nginx_->AccessLog(), "");  // nothing was requested

  EXPECT_EQ(Run(Settings("")), UpdateCheckResult::kOwnVersionUnknown);

  fs::remove(folder_.File("www/update/tarnel/pcupdate.txt"));
  EXPECT_EQ(Run(Settings()), UpdateCheckResult::kOpenFailed);  // 404 is no file

  WriteWholeFile(folder_.File("www/update/tarnel/pcupdate.txt"), "notes");
  fs::remove(folder_.File("www/update/tarnel/vantrel.deb"));
  // The version file is still readable, yet a missing package also fails to open; asked staying 0
  // shows that neither open failure reached the prompt.
  EXPECT_EQ(Run(Settings()), UpdateCheckResult::kOpenFailed);
  EXPECT_EQ(prompt_.asked, 0);

  // The package is still missing here, so an empty version file is reported ahead of the missing
  // installer.
  WriteWholeFile(folder_.File("www/update/tarnel/pclatest.ini"), "");
  EXPECT_EQ(Run(Settings()), UpdateCheckResult::kEmptyFile);
}

// base_url is cleared, so the thread can only get its address from VANTREL_UPDATE_HOST, which must
// be set before Start. An empty value makes Start refuse.
TEST_F(UpdateCheckTest, ThreadUsesTheConfiguredHostAndStaysOffWithoutOne) {
  ::setenv("VANTREL_UPDATE_HOST", "", 1);
  UpdateThread off;
  UpdaterSettings settings = Settings();
  settings.base_url.clear();
  EXPECT_FALSE(off.Start(settings, prompt_, launcher_));

  ::setenv("VANTREL_UPDATE_HOST", nginx_->HostText().c_str(), 1);
  UpdateThread on;
  ASSERT_TRUE(on.Start(settings, prompt_, launcher_));
  // Polls Result for at most 1000 × 20 ms = 20 s.
  for (int i = 0; i < 1000 && !on.Result(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::unsetenv("VANTREL_UPDATE_HOST");
  EXPECT_EQ(on.Result(), UpdateCheckResult::kInstallerStarted);
  EXPECT_EQ(launcher_.launches, 1);
}

// A scripted update server: "pclatest.ini" holds `latest`, "pcupdate.txt"
// short notes, and the installer is answered with `head` (HEAD) and
// `installer` (GET).
LoopbackServer::Script UpdateServer(std::string latest, ScriptedAnswer head, ScriptedAnswer installer) {
  // The answers are chosen by substring of the raw request. The version and notes files are
  // matched first; rfind(..., 0) == 0 is a prefix test for a HEAD request, and every other
  // request, including the package GET, gets `installer`.
  return [latest = std::move(latest), head = std::move(head), installer = std::move(installer)](
             const std::string& request) {
    if (request.find("pclatest.ini") != std::string::npos)
      return ScriptedAnswer{
          {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(latest.size()) + "\r\n\r\n" + latest}};
    if (request.find("pcupdate.txt") != std::string::npos)
      return ScriptedAnswer{{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nnotes"}};
    if (request.rfind("HEAD", 0) == 0) return head;
    return installer;
  };
}

UpdaterSettings SettingsFor(const LoopbackServer& server, const ScratchFolder& folder) {
  UpdaterSettings settings;
  settings.base_url = server.Url() + "/update/tarnel/";
  settings.own_version = "3.2.0.0";
  settings.download_folder = folder.path();
  return settings;
}

// The body has no length and Connection: close: 2000 pieces of 1000 bytes (2000000 bytes) sent 20
// ms apart. In each case exactly one source announces 3000 bytes, the listing or the HEAD answer.
TEST(UpdateDownload, DownloadRunningPastTheAnnouncedSizeIsStopped) {
  // An endless body (no length) after a listing or a HEAD that announced 3000 bytes.
  std::vector<std::string> endless = {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"};
  for (int i = 0; i < 2000; ++i) endless.push_back(std::string(1000, 'x'));
  struct Case {
    const char* name;
    std::string latest;
    std::string head;
  };
  const Case cases[] = {
      {"size in the listing", "9.0.0.0\nsize=3000\n", "HTTP/1.1 200 OK\r\n\r\n"},
      {"length of the HEAD answer", "9.0.0.0\n", "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    LoopbackServer server(
        UpdateServer(c.latest, ScriptedAnswer{{c.head}}, ScriptedAnswer{endless, std::chrono::milliseconds(20)}));
    FakePrompt prompt;
    FakeLauncher launcher;
    COnlineUpdater updater(SettingsFor(server, folder), prompt, launcher);
    EXPECT_EQ(updater.Check(), UpdateCheckResult::kDownloadFailed);
    EXPECT_LE(prompt.last_progress, 3000);  // not a byte was written past the announced size
    EXPECT_EQ(launcher.launches, 0);
    EXPECT_FALSE(fs::exists(folder.File("vantrel.deb.part")));
  }
}

TEST(UpdateDownload, BrokenOffTransferIsRefused) {
  ScratchFolder folder;
  // The answer claims 1000 bytes and sends 400 before the script ends, so the transfer stops short
  // of its length.
  LoopbackServer server(
      UpdateServer("9.0.0.0", ScriptedAnswer{{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n"}},
                   ScriptedAnswer{{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(400, 'x')}}));
  FakePrompt prompt;
  FakeLauncher launcher;
  COnlineUpdater updater(SettingsFor(server, folder), prompt, launcher);
  EXPECT_EQ(updater.Check(), UpdateCheckResult::kDownloadFailed);
  EXPECT_EQ(launcher.launches, 0);
  EXPECT_FALSE(fs::exists(folder.File("vantrel.deb")));
  EXPECT_FALSE(fs::exists(folder.File("vantrel.deb.part")));
}

}  // namespace
}  // namespace vantrel::services

namespace vantrel::services {
namespace {

TEST(UpdateThreadStop, StoppingEndsASlowDownloadAndLeavesNoFile) {
  ScratchFolder folder;
  // 100 pieces of 100 bytes every 200 ms take about 20 s and give 10000 bytes, far short of the
  // 100000 announced, so only Stop can end this run.
  std::vector<std::string> slow_installer = {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"};
  for (int i = 0; i < 100; ++i) slow_installer.push_back(std::string(100, 'x'));
  LoopbackServer server(
      UpdateServer("9.0.0.0", ScriptedAnswer{{"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n"}},
                   ScriptedAnswer{slow_installer, std::chrono::milliseconds(200)}));
  FakePrompt prompt;
  FakeLauncher launcher;
  UpdateThread thread;
  ASSERT_TRUE(thread.Start(SettingsFor(server, folder), prompt, launcher));
  // Waits up to 500 × 20 ms for the first progress report. The lock is released before sleeping so
  // the worker is never held up.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(prompt.mutex);
      if (prompt.last_progress > 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto stopping = std::chrono::steady_clock::now();
  thread.Stop();
  // Stop has to interrupt the slow transfer; waiting for it to finish would take about 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(8));
  EXPECT_EQ(thread.Result(), UpdateCheckResult::kDownloadFailed);
  EXPECT_EQ(launcher.launches, 0);
  EXPECT_FALSE(fs::exists(folder.File("vantrel.deb")));
  EXPECT_FALSE(fs::exists(folder.File("vantrel.deb.part")));
}

}  // namespace
}  // namespace vantrel::services
