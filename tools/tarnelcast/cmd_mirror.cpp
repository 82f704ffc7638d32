// tarnelcast mirror: mirrors this screen to a receiver until Ctrl-C, a time
// limit, or the receiver is lost.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/screen_source.h"
#include "sender/api/tarnels.h"
#include "sender/core/cast_device.h"
#include "tools/tarnelcast/command.h"

namespace tarnelcast {
namespace {

// Set by OnStatus when the receiver is lost. The wait loop in RunMirror checks it on every pass
// and ends the cast, and RunMirror then exits with status 1.
std::atomic<bool> g_connection_lost{false};
// g_json and g_out copy this run's GlobalOptions, because OnStatus receives only a code and must
// print in the same form and to the same stream. RunMirror sets both before it registers the
// callback.
std::atomic<bool> g_json{false};
std::atomic<std::FILE*> g_out{stdout};

// The library calls this with each status code. The callback carries no context, so the print
// options are rebuilt from the two globals on every call.
void OnStatus(int code) {
  if (code == TARNELS_STATUS_CONNECTION_LOST) g_connection_lost = true;
  GlobalOptions options;
  options.json = g_json;
  options.out = g_out.load();
  PrintStatus(code, options);
}

// Reports a problem found after parsing, and its result is exit status 2.
int Usage(const std::string& problem) { return UsageError("mirror", problem); }

// CLI11 fills these fields in DefineMirror. RunMirror accepts either name or ip with raop and
// airplay, never both.
struct MirrorOptions {
  std::string ip;
  int raop = 0;
  int airplay = 0;
  std::string name;
  // Bounds how long --name is looked for. DefineMirror limits it to 1..3600.
  int wait_seconds = 10;
  // Raw --window text, which RunMirror turns into an id through WindowId.
  std::string window_text;
  bool extend = false;
  int fps = 0;            // 0: the saved setting
  std::string size_text;  // empty: the saved setting
  int seconds = 0;        // 0: until Ctrl-C or the receiver is lost
};

using tarnels::FieldText;

// Browses for up to wait_seconds and returns the receiver announced as name.
std::optional<CastDevice> FindReceiver(const std::string& name, int wait_seconds) {
  // Discovery is stopped on this failure path as well, so no browse is left running after a failed
  // start.
  if (startMDNSService() == 0 || serviceBrowse() == 0) {
    std::fprintf(stderr, "tarnelcast mirror: discovery could not be started\n");
    stopMDNSService();
    return std::nullopt;
  }
  std::optional<CastDevice> found;
  // With wait_seconds 10, the list is polled about every 100 ms, for roughly 100 passes at most.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
  while (!found && std::chrono::steady_clock::now() < deadline) {
    const int count = getDeviceNum();
    // Each pass rereads the whole list, because the count can grow as announcements arrive.
    for (int i = 0; i < count && !found; ++i) {
      CastDevice device{};
      if (!getCastDevice(i, &device)) continue;
      // A receiver matches when any of its three names equals name exactly. The first match in
      // list order wins, and later passes stop once found is set.
      for (const std::string& candidate :
           {FieldText(device.displayName), FieldText(device.name), FieldText(device.instanceName)}) {
        if (candidate == name) found = device;
      }
    }
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Discovery is stopped both after a match and after a timeout, before the caller connects.
  stopMDNSService();
  return found;
}

void PrintEvent(const GlobalOptions& options, const char* event, int result, const char* words) {
  if (options.json) {
    PrintJson(options, {{"event", event}, {"result", result}, {"text", words}});
  } else {
    std::fprintf(options.out, "%s: %d (%s)\n", event, result, words);
    std::fflush(options.out);
  }
}

// Settings of the screen capture device (region, tracked window, frame rate).
constexpr const char* kCaptureSettingsKey = "Software\\screen-capture-recorder";
// The program's settings; "pixel_s" is the picture size (1 1080p, 2 720p, 3 the receiver's).
constexpr const char* kProgramSettingsKey = "Software\\vantrel";

// A saved setting changed for one cast and put back as it was afterwards
// (removed again when it was not set).
class SettingForOneCast {
 public:
  // The old value is read before writing so the destructor can restore it. If the key cannot be
  // created, nothing is read or written and written() stays false.
  SettingForOneCast(const char* key, const char* name, uint32_t value) : key_(key), name_(name) {
    std::optional<platform::RegistryKey> opened = platform::RegistryKey::Create(key_);
    if (!opened) return;
    previous_ = opened->Read(name_);
    written_ = opened->Write(name_, value);
  }
  // Restores only what this object changed: an old value is written back, and a name that had no
  // value is deleted. It runs on every return of RunMirror after emplacement, so failed casts
  // restore too.
  ~SettingForOneCast() {
    if (!written_) return;
    std::optional<platform::RegistryKey> opened = platform::RegistryKey::Open(key_);
    if (!opened) return;
    if (previous_) {
      opened->Write(name_, *previous_);
    } else {
      opened->Delete(name_);
    }
  }
  // Copying is deleted because two copies would each restore the setting on destruction.
  SettingForOneCast(const SettingForOneCast&) = delete;
  SettingForOneCast& operator=(const SettingForOneCast&) = delete;
  bool written() const { return written_; }

 private:
  const char* key_;
  const char* name_;
  // Empty when the name had no value before the cast.
  std::optional<platform::RegistryValue> previous_;
  bool written_ = false;
};

// --size's words as "pixel_s" values.
std::optional<uint32_t> PictureSizeSetting(const std::string& text) {
  // Maps the three --size words, which CLI11 already limits to these, to the stored numbers. For
  // example, "720" becomes 2.
  if (text == "1080") return 1;
  if (text == "720") return 2;
  if (text == "receiver") return 3;
  return std::nullopt;
}

// A window id as tarnelcast windows prints it: decimal or 0x-prefixed hex.
std::optional<unsigned long> WindowId(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  errno = 0;
  // Base 0 reads "0x1a" as 26 and "26" as 26. A leading 0 makes strtoul read the rest as octal.
  const unsigned long id = std::strtoul(text.c_str(), &end, 0);
  // Rejects overflow, trailing text such as "26px", id 0, and ids above 32 bits, since the id is
  // stored as a 32-bit setting.
  if (errno != 0 || *end != '\0' || id == 0 || id > 0xffffffffUL) return std::nullopt;
  return id;
}

// Names the one window to capture, the way the desktop program does: in the
// capture settings, creating them when this is the first cast on the machine.
bool TrackWindow(unsigned long id) {
  // Creating the key first covers a machine where the capture settings do not exist yet.
  if (!platform::RegistryKey::Create(kCaptureSettingsKey)) return false;
  SetAPPHwndToTrack(static_cast<int>(id));
  const auto key = platform::RegistryKey::Open(kCaptureSettingsKey);
  // Success is judged by reading hwnd_to_track back and comparing it with the id as a 32-bit
  // value.
  return key && key->ReadDword("hwnd_to_track") == static_cast<uint32_t>(id);
}

int RunMirror(const MirrorOptions& given, const GlobalOptions& options) {
  // Ports stay as text because startVantrel takes strings. A port of 0 (not given) becomes empty,
  // so the checks below report it as missing.
  std::string ip = given.ip, raop = given.raop > 0 ? std::to_string(given.raop) : "";
  std::string airplay = given.airplay > 0 ? std::to_string(given.airplay) : "";
  const std::string& name = given.name;
  const int wait_seconds = given.wait_seconds;
  const int seconds = given.seconds;
  const bool extend = given.extend;
  std::optional<unsigned long> window;
  std::optional<uint32_t> fps;
  if (given.fps > 0) fps = static_cast<uint32_t>(given.fps);
  std::optional<uint32_t> size;
  // An empty size keeps the saved picture size.
  if (!given.size_text.empty()) size = PictureSizeSetting(given.size_text);
  if (!given.window_text.empty()) {
    window = WindowId(given.window_text);
    if (!window) return Usage("--window needs a window id (decimal or 0x hex, see tarnelcast windows)");
  }
  if (!name.empty()) {
    // Name and explicit address are exclusive, because a discovered receiver's address and ports
    // would overwrite the given ones.
    if (!ip.empty() || !raop.empty() || !airplay.empty()) return Usage("give either --name or IP and ports");
    const std::optional<CastDevice> device = FindReceiver(name, wait_seconds);
    if (!device) {
      std::fprintf(stderr, "tarnelcast mirror: no receiver named '%s' found within %d s\n", name.c_str(),
                   wait_seconds);
      return 1;
    }
    // The discovered address and ports fill the empty strings, so the checks below pass.
    ip = FieldText(device->ip);
    raop = std::to_string(device->raopPort);
    airplay = std::to_string(device->airplayPort);
    if (options.json) {
      PrintJson(options, {{"event", "found"},
                          {"name", name},
                          {"ip", ip},
                          {"raopPort", device->raopPort},
                          {"airplayPort", device->airplayPort}});
    } else {
      std::fprintf(options.out, "found %s at %s (raop %d, airplay %d)\n", name.c_str(), ip.c_str(), device->raopPort,
                   device->airplayPort);
      std::fflush(options.out);
    }
  }
  if (ip.empty()) return Usage("the receiver's IP address is missing");
  if (raop.empty() || airplay.empty()) return Usage("--raop and --airplay need port numbers");

  std::string no_desktop;
  // This is checked before any setting is written, so a session with no usable desktop leaves the
  // saved settings untouched.
  if (platform::ChooseScreenBackend(platform::ReadSessionEnvironment(), &no_desktop) == platform::ScreenBackend::kNone) {
    std::fprintf(stderr, "tarnelcast mirror: %s\n", no_desktop.c_str());
    return 1;
  }

  // Ctrl-C and SIGTERM are taken below with sigtimedwait; the library's
  // threads inherit the blocked mask, so the signal always reaches this wait.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // The signals are blocked rather than left at their defaults. A default SIGINT would end the
  // process before stopVantrel and the setting destructors run.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // The tracked window is written before the cast starts. A failure here exits 1 before anything
  // else is changed.
  if (window && !TrackWindow(*window)) {
    std::fprintf(stderr, "tarnelcast mirror: cannot write the tracked window to the capture settings\n");
    return 1;
  }
  // The tracked window is only for this cast.
  struct ClearTrackedWindow {
    bool active;
    ~ClearTrackedWindow() {
      if (active) ClearAPPHwndToTrack();
    }
  } clear_tracked_window{window.has_value()};
  // At return these are destroyed in reverse order: the size setting, then the fps setting, then
  // the tracked window.
  std::optional<SettingForOneCast> fps_setting, size_setting;
  if (fps) fps_setting.emplace(kCaptureSettingsKey, "default_max_fps", *fps);
  if (size) size_setting.emplace(kProgramSettingsKey, "pixel_s", *size);
  // A failed write stops the run before casting. Any setting that was already written is put back
  // by its destructor on this return.
  if ((fps_setting && !fps_setting->written()) || (size_setting && !size_setting->written())) {
    std::fprintf(stderr, "tarnelcast mirror: cannot write --fps/--size to the settings\n");
    return 1;
  }

  // Set before addVantrelCallback, so even the first status prints in the chosen form.
  g_json = options.json;
  g_out = options.out;
  addVantrelCallback(OnStatus);
  const int result = startVantrel(extend ? 1 : 0, ip.c_str(), raop.c_str(), airplay.c_str());
  PrintEvent(options, "start", result, DescribeStartResult(result));
  if (result != 0) {
    std::fprintf(stderr, "tarnelcast mirror: could not cast to %s: %s (code %d)\n", ip.c_str(),
                 DescribeStartResult(result), result);
    // stopVantrel is called even after a failed start, before exiting 1.
    stopVantrel();
    return 1;
  }

  // With seconds 0, the deadline equals now but is never checked. With --seconds 30, the loop ends
  // within about 100 ms after 30 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const timespec poll_interval{0, 100L * 1000 * 1000};
  bool interrupted = false;
  while (!g_connection_lost) {
    if (seconds > 0 && std::chrono::steady_clock::now() >= deadline) break;
    // Waits up to 100 ms for a blocked SIGINT or SIGTERM. On timeout it returns -1, so the loop
    // rechecks the lost flag and the deadline. A positive value means a signal was taken.
    const int signal_number = sigtimedwait(&stop_signals, nullptr, &poll_interval);
    if (signal_number > 0) {
      interrupted = true;
      break;
    }
  }
  // The cast is stopped before the callback is removed, so statuses sent during shutdown still
  // print. lost is read after the stop, so a loss reported during stopping also counts.
  stopVantrel();
  addVantrelCallback(nullptr);
  const bool lost = g_connection_lost;
  // result is 1 only for a lost receiver. The text tells the three endings apart.
  PrintEvent(options, "stop", lost ? 1 : 0, lost ? "the receiver was lost" : interrupted ? "interrupted" : "done");
  if (lost) {
    std::fprintf(stderr, "tarnelcast mirror: %s\n", DescribeStatus(TARNELS_STATUS_CONNECTION_LOST));
    return 1;
  }
  return 0;
}

CommandRun DefineMirror(CLI::App& command) {
  // The fields CLI11 writes into must outlive DefineMirror. The returned lambda shares ownership
  // and keeps them alive until it runs.
  auto given = std::make_shared<MirrorOptions>();
  command.add_option("IP", given->ip, "the receiver's IPv4 address (or find it with --name)");
  // The range check applies only when the option is given. An absent port stays 0, and RunMirror
  // treats it as missing.
  command.add_option("--raop", given->raop, "the receiver's RAOP (RTSP control) port")->check(CLI::Range(1, 65535));
  command.add_option("--airplay", given->airplay, "the receiver's AirPlay port")->check(CLI::Range(1, 65535));
  command.add_option("--name", given->name, "find the receiver announced under this name");
  command.add_option("--wait", given->wait_seconds, "seconds to look for --name (default 10)")
      ->check(CLI::Range(1, 3600));
  command.add_option("--window", given->window_text, "cast only this window (an id from tarnelcast windows)");
  command.add_flag("--extend", given->extend, "cast a second, extended desktop");
  command.add_option("--fps", given->fps,
                     "capture at most N pictures per second for this cast (default: the saved setting)")
      ->check(CLI::IsMember({30, 60}));
  command.add_option("--size", given->size_text,
                     "picture size for this cast: 1080 (1920x1080), 720 (1280x720) or receiver (the receiver's own "
                     "size); default: the saved setting")
      ->check(CLI::IsMember({"1080", "720", "receiver"}));
  command.add_option("--seconds", given->seconds, "stop after N seconds (default: until Ctrl-C)")
      ->check(CLI::Range(1, 100000000));
  return [given](const GlobalOptions& options) { return RunMirror(*given, options); };
}

}  // namespace

// Registers the command during static initialization, before main builds the sub-commands.
TARNELCAST_COMMAND("mirror", "mirror this screen to a receiver until Ctrl-C or N seconds", DefineMirror);

}  // namespace tarnelcast
