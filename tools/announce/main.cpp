// tarnel-announce: announces a "_ziloremote._tcp" receiver on the local
// network until SIGINT or SIGTERM, then withdraws it. A stand-in receiver for
// discovery tests and benchmarks; it serves nothing on the ports it names.
//
//   tarnel-announce NAME [--port P] [--raop P] [--airplay P] [--mirror P]
//                        [--quenta P] [--txt ENTRY]... [--interface IFNAME]
//
// Without --txt the TXT record names the four ports ("raop=", "airplay=",
// "mirror=", "quentaport="); each --txt replaces that with the given entries.
// Prints "established NAME" once announced, "failed NAME" if that fails.
#include <net/if.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "sender/discovery/publisher.h"

int main(int argc, char** argv) {
  using tarnels::discovery::ServiceAnnouncement;
  ServiceAnnouncement announcement;
  int raop = 52244, airplay = 52233, mirror = 7020, quenta = 54566, port = -1;
  std::vector<std::string> txt;
  std::string interface;
  CLI::App app("Announces a \"_ziloremote._tcp\" receiver on the local network until SIGINT or SIGTERM.",
               "tarnel-announce");
  app.add_option("NAME", announcement.name, "instance name")->required();
  app.add_option("--port", port, "the service's own port (default: the RAOP port)")->check(CLI::Range(0, 65535));
  app.add_option("--raop", raop, "RAOP port named in the TXT record")->check(CLI::Range(0, 65535));
  app.add_option("--airplay", airplay, "AirPlay port named in the TXT record")->check(CLI::Range(0, 65535));
  app.add_option("--mirror", mirror, "mirroring port named in the TXT record")->check(CLI::Range(0, 65535));
  app.add_option("--quenta", quenta, "Quenta port named in the TXT record")->check(CLI::Range(0, 65535));
  app.add_option("--txt", txt, "a TXT entry; given once or more, they replace the four port entries");
  app.add_option("--interface", interface, "announce on this interface only");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    std::fprintf(stderr, "tarnel-announce: %s (see tarnel-announce --help)\n", error.what());
    return 2;
  }
  if (!interface.empty()) {
    announcement.interface_index = if_nametoindex(interface.c_str());
    if (announcement.interface_index == 0) {
      std::fprintf(stderr, "tarnel-announce: no interface %s\n", interface.c_str());
      return 2;
    }
  }
  announcement.port = static_cast<uint16_t>(port >= 0 ? port : raop);
  announcement.txt = !txt.empty() ? txt : tarnels::discovery::ReceiverTxt(raop, airplay, mirror, quenta);

  // Wait for the stop signals synchronously; block them before any thread starts.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  tarnels::discovery::ServicePublisher publisher(announcement);
  if (!publisher.WaitEstablished(std::chrono::seconds(20))) {
    std::printf("failed %s\n", announcement.name.c_str());
    std::fflush(stdout);
    return 1;
  }
  std::printf("established %s\n", announcement.name.c_str());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  return 0;
}
