// tarnel-mediaserver FILE [--port N] [--bind ADDRESS]
//
// Serves FILE exactly as the program's media server does: listens on port N
// (default 8880) or the next free port above it, prints the port text on the
// first line and the file's URL on the second, and runs until SIGINT/SIGTERM.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/mediaserver/media_files.h"
#include "app/mediaserver/media_server.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tarnel-mediaserver FILE [--port N] [--bind ADDRESS]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  mediaserver::MediaServer::Options options;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      const std::string_view value = argv[++i];
      unsigned port = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) return Usage();
      options.first_port = static_cast<std::uint16_t>(port);
    } else if (arg == "--bind" && i + 1 < argc) {
      options.bind_address = argv[++i];
    } else if (file.empty() && !arg.starts_with("--")) {
      file = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();

  // The server thread inherits the blocked signals; main waits for them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  options.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  mediaserver::MediaServer server(std::move(options));
  server.ChooseFile(file);
  if (!server.StartMediaServer()) return 1;
  const mediaserver::MediaSelection media = server.Media();
  const std::string name = mediaserver::UrlEncodePart(std::string_view(media.file).substr(1));
  std::printf("%s\nhttp://127.0.0.1:%s/%s\n", server.PortText().c_str(), server.PortText().c_str(), name.c_str());
  std::fflush(stdout);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  server.Stop();
  return 0;
}
