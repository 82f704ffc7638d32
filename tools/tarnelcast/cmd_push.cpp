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
#include "tools/tarnelcast/command.h"
#include "tools/tarnelcast/range_file_server.h"

namespace tarnelcast {
namespace {

std::atomic<bool> g_json{false};
std::atomic<std::FILE*> g_out{stdout};
std::atomic<int> g_final_status{0};  // a status after which the push is over
std::atomic<bool> g_interrupted{false};

void OnStatus(int code) {
  GlobalOptions options;
  options.json = g_json.load();
  options.out = g_out.load();
  PrintStatus(code, options);
  if (code == TARNELS_STATUS_MEDIA_STOPPED || code == TARNELS_STATUS_MEDIA_ERROR ||
      code == TARNELS_STATUS_MEDIA_COMPLETED || code == TARNELS_STATUS_MEDIA_EXITED)
    g_final_status = code;
}

void OnInterrupt(int) { g_interrupted = true; }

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
  if (::inet_pton(AF_INET, ip.c_str(), &remote.sin_addr) != 1) return std::nullopt;
  platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) return std::nullopt;
  sockaddr_in local{};
  socklen_t size = sizeof local;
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
  for (int tries = 0; tries < 100 && !found && !g_interrupted; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < getDeviceNum(); ++i) {
      CastDevice device{};
      if (!getCastDevice(i, &device)) continue;
      const std::string names[] = {std::string(device.name, strnlen(device.name, sizeof device.name)),
                                   std::string(device.displayName, strnlen(device.displayName, sizeof device.displayName)),
                                   std::string(device.instanceName, strnlen(device.instanceName, sizeof device.instanceName))};
      for (const std::string& candidate : names) {
        if (candidate == name && device.quentaPort > 0) {
          found = Target{std::string(device.ip, strnlen(device.ip, sizeof device.ip)), std::to_string(device.quentaPort)};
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

int Usage() {
  std::fprintf(stderr,
               "usage: tarnelcast push IP --quenta PORT FILE-OR-URL [--seconds N]\n"
               "       tarnelcast push --name RECEIVER FILE-OR-URL [--seconds N]\n");
  return 2;
}

int RunPush(const std::vector<std::string>& args, const GlobalOptions& options) {
  std::string ip;
  std::string port;
  std::string name;
  std::string media;
  int seconds = 0;  // 0: until the media ends
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--quenta" && has_value) {
      port = args[++i];
    } else if (arg == "--name" && has_value) {
      name = args[++i];
    } else if (arg == "--seconds" && has_value) {
      seconds = std::atoi(args[++i].c_str());
    } else if (arg == "--help" || arg == "-h") {
      Usage();
      return 0;
    } else if (ip.empty() && name.empty() && media.empty() && IsIpv4(arg)) {
      ip = arg;
    } else if (media.empty()) {
      media = arg;
    } else {
      return Usage();
    }
  }
  if (media.empty() || (name.empty() && (ip.empty() || port.empty()))) return Usage();

  g_json = options.json;
  g_out = options.out;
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
    const std::optional<std::string> local = LocalAddressTowards(ip);
    if (!local) {
      std::fprintf(stderr, "tarnelcast push: no route to %s\n", ip.c_str());
      return 1;
    }
    server = std::make_unique<RangeFileServer>(std::filesystem::absolute(media), "0.0.0.0");
    if (!server->Start()) {
      std::fprintf(stderr, "tarnelcast push: could not start the file server\n");
      return 1;
    }
    url = "http://" + *local + ":" + std::to_string(server->Port()) + server->UrlPath();
  }

  addVantrelCallback(OnStatus);
  const int result = startMedia(ip.c_str(), port.c_str(), url.c_str());
  if (options.json) {
    std::fprintf(options.out, "{\"event\":\"push\",\"result\":%d,\"url\":%s}\n", result, JsonString(url).c_str());
  } else {
    std::fprintf(options.out, "push %s to %s:%s: %s (%d)\n", url.c_str(), ip.c_str(), port.c_str(),
                 DescribePushResult(result), result);
  }
  std::fflush(options.out);
  if (result != 0) {
    addVantrelCallback(nullptr);
    return 1;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!g_interrupted && g_final_status == 0 && (seconds <= 0 || std::chrono::steady_clock::now() < deadline))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const int final_status = g_final_status.load();
  if (final_status != TARNELS_STATUS_MEDIA_STOPPED && final_status != TARNELS_STATUS_MEDIA_EXITED) stopMedia();
  addVantrelCallback(nullptr);
  if (options.json) {
    std::fprintf(options.out, "{\"event\":\"done\",\"final_status\":%d}\n", final_status);
  } else {
    std::fprintf(options.out, "done%s\n", final_status != 0 ? "" : " (stopped by time limit or interrupt)");
  }
  return final_status == TARNELS_STATUS_MEDIA_ERROR ? 1 : 0;
}

}  // namespace

TARNELCAST_COMMAND("push", "IP --quenta PORT FILE-OR-URL [--seconds N] | --name RECEIVER FILE-OR-URL",
                   "plays a media URL or local file on a receiver and prints its playback states", RunPush);

}  // namespace tarnelcast
