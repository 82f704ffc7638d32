// tarnelcast push: hands a media URL (or a local file, served over HTTP from
// here) to a receiver's Quenta port and prints every playback status until the
// media ends, a time limit passes or the user interrupts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "platform/unique_fd.h"
#include "sender/api/tarnels.h"
#include "sender/core/cast_device.h"
#include "tools/tarnelcast/command.h"
#include "tools/tarnelcast/range_file_server.h"

namespace tarnelcast {
namespace {

std::atomic<bool> g_json{false};
std::atomic<std::FILE*> g_out{stdout};
// Stays 0 while playing. OnStatus sets it to one of four ending codes, which ends the wait loop in
// RunPush.
std::atomic<int> g_final_status{0};  // a status after which the push is over
// Set from the signal handler, and read by both the discovery loop and the playback wait loop.
std::atomic<bool> g_interrupted{false};

// Prints every status but records only the four ending codes, so loading, playing and paused keep
// the wait going.
void OnStatus(int code) {
  GlobalOptions options;
  options.json = g_json.load();
  options.out = g_out.load();
  PrintStatus(code, options);
  if (code == TARNELS_STATUS_MEDIA_STOPPED || code == TARNELS_STATUS_MEDIA_ERROR ||
      code == TARNELS_STATUS_MEDIA_COMPLETED || code == TARNELS_STATUS_MEDIA_EXITED)
    g_final_status = code;
}

// Only sets a flag, so the normal path still runs stopMedia and shuts down the file server.
void OnInterrupt(int) { g_interrupted = true; }

// Words for the startMedia result codes that push prints.
const char* DescribePushResult(int result) {
  switch (result) {
    case 0: return "the receiver accepted the media";
    case 1: return "the receiver did not accept the media";
    case 2: return "missing address, port or URL, or a line end inside the URL";
    case 101: return "could not connect to the receiver's Quenta port";
    case 414: return "the URL is too long for a push request";
    case TARNELS_NOT_AVAILABLE: return "not available in this build";
    default: return "push failed";
  }
}

// The local address the kernel would use to reach ip (no packet is sent).
std::optional<std::string> LocalAddressTowards(const std::string& ip) {
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(9);
  // The connect below needs some port; 9 is used, and no data is sent to it.
  if (::inet_pton(AF_INET, ip.c_str(), &remote.sin_addr) != 1) return std::nullopt;
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  // Connecting a UDP socket only selects a route and sends no packet.
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) return std::nullopt;
  sockaddr_in local{};
  socklen_t size = sizeof local;
  // getsockname then yields the source address the kernel chose for that route, for example the
  // interface facing the receiver's network.
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
  return std::string(text);
}

struct Target {
  std::string ip;
  std::string quenta_port;
};

// Finds a receiver by name through discovery (up to 10 s).
std::optional<Target> FindByName(const std::string& name) {
  if (startMDNSService() != 0) {
    std::fprintf(stderr, "tarnelcast push: discovery could not start\n");
    return std::nullopt;
  }
  serviceBrowse();
  std::optional<Target> found;
  // 100 passes of 100 ms give about 10 s. The loop ends early on a match or on Ctrl-C.
  for (int tries = 0; tries < 100 && !found && !g_interrupted; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < getDeviceNum(); ++i) {
      CastDevice device{};
      if (!getCastDevice(i, &device)) continue;
      using tarnels::FieldText;
      for (const std::string& candidate :
           {FieldText(device.name), FieldText(device.displayName), FieldText(device.instanceName)}) {
        // Receivers without a Quenta port are skipped even when a name matches, since push needs
        // that port.
        if (candidate == name && device.quentaPort > 0) {
          found = Target{FieldText(device.ip), std::to_string(device.quentaPort)};
          break;
        }
      }
      if (found) break;
    }
  }
  stopMDNSService();
  return found;
}

bool IsIpv4(const std::string& text) {
  in_addr address{};
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

int Usage(const std::string& problem) { return UsageError("push", problem); }

struct PushOptions {
  // Holds one or two positional words, a count that DefinePush enforces.
  std::vector<std::string> targets;  // [IP] FILE-OR-URL
  std::string port;
  std::string name;
  int seconds = 0;  // 0: until the media ends
};

int RunPush(const PushOptions& given, const GlobalOptions& options) {
  std::string ip;
  std::string port = given.port;
  const std::string& name = given.name;
  std::string media;
  const int seconds = given.seconds;
  if (given.targets.size() == 2) {
    ip = given.targets[0];
    media = given.targets[1];
  } else if (given.targets.size() == 1) {
    media = given.targets[0];
  }
  if (media.empty()) return Usage("the file or URL to play is missing");
  if (!name.empty() && !ip.empty()) return Usage("give either --name or IP and --quenta");
  // Without --name, both the IP and --quenta are required.
  if (name.empty() && (ip.empty() || port.empty())) return Usage("the receiver's IP and --quenta port are missing");
  if (!ip.empty() && !IsIpv4(ip)) return Usage("'" + ip + "' is not an IPv4 address");

  g_json = options.json;
  g_out = options.out;
  // The handlers are installed before discovery, so Ctrl-C during the lookup ends FindByName early
  // instead of ending the process.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  if (!name.empty()) {
    const std::optional<Target> target = FindByName(name);
    if (!target) {
      std::fprintf(stderr, "tarnelcast push: no receiver named '%s' with a Quenta port was found\n", name.c_str());
      return 1;
    }
    ip = target->ip;
    port = target->quenta_port;
  }

  std::string url = media;
  std::unique_ptr<RangeFileServer> server;
  if (!media.starts_with("http://")) {
    if (!std::filesystem::is_regular_file(media)) {
      std::fprintf(stderr, "tarnelcast push: '%s' is neither a file nor an http:// URL\n", media.c_str());
      return 2;
    }
    // The URL must carry an address the receiver can reach. The server listens on all interfaces,
    // and the URL names the local address on the route towards ip.
    const std::optional<std::string> local = LocalAddressTowards(ip);
    if (!local) {
      std::fprintf(stderr, "tarnelcast push: no route to %s\n", ip.c_str());
      return 1;
    }
    // The server lives until RunPush returns, so the receiver can keep fetching ranges while it
    // plays.
    server = std::make_unique<RangeFileServer>(std::filesystem::absolute(media), "0.0.0.0");
    if (!server->Start()) {
      std::fprintf(stderr, "tarnelcast push: could not start the file server\n");
      return 1;
    }
    url = "http://" + *local + ":" + std::to_string(server->Port()) + server->UrlPath();
  }

  // The callback is registered before startMedia, so statuses sent right after the push are
  // recorded.
  addVantrelCallback(OnStatus);
  const int result = startMedia(ip.c_str(), port.c_str(), url.c_str());
  if (options.json) {
    PrintJson(options, {{"event", "push"}, {"result", result}, {"url", url}});
  } else {
    std::fprintf(options.out, "push %s to %s:%s: %s (%d)\n", url.c_str(), ip.c_str(), port.c_str(),
                 DescribePushResult(result), result);
    std::fflush(options.out);
  }
  if (result != 0) {
    addVantrelCallback(nullptr);
    return 1;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Polls every 100 ms until an interrupt, an ending status or, when seconds > 0, the deadline.
  while (!g_interrupted && g_final_status == 0 && (seconds <= 0 || std::chrono::steady_clock::now() < deadline))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const int final_status = g_final_status.load();
  // A receiver that already reported stopped or exited is not told to stop. Completed, error,
  // interrupt and timeout all send stopMedia.
  if (final_status != TARNELS_STATUS_MEDIA_STOPPED && final_status != TARNELS_STATUS_MEDIA_EXITED) stopMedia();
  addVantrelCallback(nullptr);
  if (options.json) {
    PrintJson(options, {{"event", "done"}, {"final_status", final_status}});
  } else {
    // A final status of 0 means the loop ended by the time limit or an interrupt.
    std::fprintf(options.out, "done%s\n", final_status != 0 ? "" : " (stopped by time limit or interrupt)");
  }
  // Only a media error makes the exit status 1.
  return final_status == TARNELS_STATUS_MEDIA_ERROR ? 1 : 0;
}

CommandRun DefinePush(CLI::App& command) {
  auto given = std::make_shared<PushOptions>();
  command
      .add_option("TARGET", given->targets,
                  "[IP] FILE-OR-URL: the receiver's IPv4 address (unless --name) and what to play")
      ->expected(1, 2);
  command.add_option("--quenta", given->port, "the receiver's Quenta port");
  command.add_option("--name", given->name, "find the receiver announced under this name");
  command.add_option("--seconds", given->seconds, "stop after N seconds (default: when the media ends)");
  return [given](const GlobalOptions& options) { return RunPush(*given, options); };
}

}  // namespace

TARNELCAST_COMMAND("push", "plays a media URL or local file on a receiver and prints its playback states", DefinePush);

}  // namespace tarnelcast
