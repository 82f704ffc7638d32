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

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sender/discovery/publisher.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tarnel-announce NAME [--port P] [--raop P] [--airplay P] [--mirror P] [--quenta P]\n"
               "                            [--txt ENTRY]... [--interface IFNAME]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using tarnels::discovery::ServiceAnnouncement;
  if (argc < 2 || argv[1][0] == '-') return Usage();
  ServiceAnnouncement announcement;
  announcement.name = argv[1];
  int raop = 52244, airplay = 52233, mirror = 7020, quenta = 54566, port = -1;
  std::vector<std::string> txt;
  bool own_txt = false;
  for (int i = 2; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (option == "--port") {
      port = std::atoi(value);
    } else if (option == "--raop") {
      raop = std::atoi(value);
    } else if (option == "--airplay") {
      airplay = std::atoi(value);
    } else if (option == "--mirror") {
      mirror = std::atoi(value);
    } else if (option == "--quenta") {
      quenta = std::atoi(value);
    } else if (option == "--txt") {
      txt.emplace_back(value);
      own_txt = true;
    } else if (option == "--interface") {
      announcement.interface_index = if_nametoindex(value);
      if (announcement.interface_index == 0) {
        std::fprintf(stderr, "tarnel-announce: no interface %s\n", value);
        return 2;
      }
    } else {
      return Usage();
    }
  }
  announcement.port = static_cast<uint16_t>(port >= 0 ? port : raop);
  announcement.txt = own_txt ? txt : tarnels::discovery::ReceiverTxt(raop, airplay, mirror, quenta);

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
