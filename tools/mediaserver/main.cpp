// tarnel-mediaserver FILE [--port N] [--bind ADDRESS]
//
// Serves FILE exactly as the program's media server does: listens on port N
// (default 8880) or the next free port above it, prints the port text on the
// first line and the file's URL on the second, and runs until SIGINT/SIGTERM.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/mediaserver/media_files.h"
#include "app/mediaserver/media_server.h"

int main(int argc, char** argv) {
  mediaserver::MediaServer::Options options;
  std::string file;
  CLI::App app("Serves one file over HTTP/1.0 with byte ranges, as the desktop program's media server does.",
               "tarnel-mediaserver");
  app.add_option("FILE", file, "the file to serve")->required();
  app.add_option("--port", options.first_port, "first port to try (default 8880)")->check(CLI::Range(1, 65535));
  app.add_option("--bind", options.bind_address, "address to listen on");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    std::fprintf(stderr, "tarnel-mediaserver: %s\nusage: tarnel-mediaserver FILE [--port N] [--bind ADDRESS]\n",
                 error.what());
    return 2;
  }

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
