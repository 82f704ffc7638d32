// tarnel-receiver: the reference receiver. Speaks the receiver's side of the
// casting protocols, records what a sender did, and writes a JSON summary
// (plus the received H.264 and a PNG of the last frame) to --out. With --show
// it also plays the picture in a window and the sound on the default sink.
//
// Each protocol side is a ReceiverSide made from the shared options below;
// adding a side means constructing it in MakeSides().
#include <signal.h>

#include <QApplication>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sender/discovery/publisher.h"
#include "tools/receiver/mirror/mirror_side.h"
#include "tools/receiver/push/push_side.h"
#include "tools/receiver/raop/raop_side.h"
#include "tools/receiver/receiver_output.h"
#include "tools/receiver/receiver_side.h"
#include "tools/receiver/show/show_presenter.h"

namespace {

using receiver::ReceiverOptions;

using receiver::ReceiverSide;

void PrintUsage(std::FILE* out) {
  std::fprintf(out,
               "usage: tarnel-receiver [options]\n\n"
               "A receiver for screen mirroring on this machine: answers a sender, decodes the picture\n"
               "and, on exit (Ctrl-C / SIGTERM), writes what it saw to --out.\n\n"
               "  --name NAME          name to announce (default tarnel-receiver)\n"
               "  --no-announce        do not announce over DNS-SD; pass the ports to the sender\n"
               "  --bind ADDRESS       IPv4 address to listen on (default: every address when announcing,\n"
               "                       127.0.0.1 with --no-announce)\n"
               "  --raop-port N        RTSP control / RAOP port (default: any free port)\n"
               "  --airplay-port N     AirPlay port (default: any free port)\n"
               "  --mirror-port N      mirroring data port (default: any free port)\n"
               "  --quenta-port N      media push port (default: any free port)\n"
               "  --picture WxH        picture size reported to the sender (default 1920x1080)\n"
               "  --out DIR            write summary.json, mirror.h264 and mirror-last.png there\n"
               "  --seconds N          exit by itself after N seconds\n"
               "  --show               play the picture in a window and the sound on the default sink;\n"
               "                       closing the window ends the receiver\n"
               "Faults:\n"
               "  --refuse 453|461     refuse the stream request with that status\n"
               "  --drop-after N       drop the mirroring connection after N packets\n"
               "  --stall              never answer the stream request\n"
               "  --malformed          answer with broken texts\n\n"
               "On start it prints one JSON line with its ports: {\"event\":\"ready\",...}.\n");
}

bool ParseInt(const std::string& text, int& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParsePort(const std::string& text, uint16_t& port) {
  int value = 0;
  if (!ParseInt(text, value) || value < 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

bool ParsePicture(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  return x != std::string::npos && ParseInt(text.substr(0, x), width) && ParseInt(text.substr(x + 1), height) &&
         width >= 16 && height >= 16 && width <= 8192 && height <= 8192;
}

// nullopt after printing a complaint; exit code 2.
std::optional<ReceiverOptions> ParseOptions(int argc, char** argv, int& seconds, bool& show) {
  ReceiverOptions options;
  bool bind_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    bool ok = true;
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      std::exit(0);
    } else if (arg == "--name") {
      ok = value(options.name);
    } else if (arg == "--no-announce") {
      options.announce = false;
    } else if (arg == "--bind") {
      ok = value(options.bind_address);
      bind_given = true;
    } else if (arg == "--raop-port") {
      ok = value(v) && ParsePort(v, options.raop_port);
    } else if (arg == "--airplay-port") {
      ok = value(v) && ParsePort(v, options.airplay_port);
    } else if (arg == "--mirror-port") {
      ok = value(v) && ParsePort(v, options.mirror_port);
    } else if (arg == "--quenta-port") {
      ok = value(v) && ParsePort(v, options.quenta_port);
    } else if (arg == "--picture") {
      ok = value(v) && ParsePicture(v, options.width, options.height);
    } else if (arg == "--out") {
      ok = value(v);
      options.output.out_dir = v;
    } else if (arg == "--seconds") {
      ok = value(v) && ParseInt(v, seconds) && seconds > 0;
    } else if (arg == "--show") {
      show = true;
    } else if (arg == "--refuse") {
      ok = value(v) && ParseInt(v, options.faults.refuse) &&
           (options.faults.refuse == 453 || options.faults.refuse == 461);
    } else if (arg == "--drop-after") {
      ok = value(v) && ParseInt(v, options.faults.drop_after) && options.faults.drop_after > 0;
    } else if (arg == "--stall") {
      options.faults.stall = true;
    } else if (arg == "--malformed") {
      options.faults.malformed = true;
    } else {
      std::fprintf(stderr, "tarnel-receiver: unknown option '%s' (see --help)\n", arg.c_str());
      return std::nullopt;
    }
    if (!ok) {
      std::fprintf(stderr, "tarnel-receiver: bad or missing value for %s (see --help)\n", arg.c_str());
      return std::nullopt;
    }
  }
  // A receiver that announces itself is reached at the address it is found
  // at, which is not loopback.
  if (options.announce && !bind_given) options.bind_address = "0.0.0.0";
  return options;
}

std::vector<std::unique_ptr<ReceiverSide>> MakeSides(const ReceiverOptions& options) {
  std::vector<std::unique_ptr<ReceiverSide>> sides;
  // The audio side answers the RTSP requests on the control port other than
  // the mirroring ones.
  auto audio = std::make_unique<receiver::raop::RaopSide>(options);
  sides.push_back(std::make_unique<receiver::mirror::MirrorSide>(options, audio->ControlHandler()));
  sides.push_back(std::move(audio));
  sides.push_back(std::make_unique<receiver::push::PushSide>(options));
  return sides;
}

bool WriteSummary(const ReceiverOptions& options, const nlohmann::json& summary) {
  if (options.output.out_dir.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(options.output.out_dir, error);
  const std::filesystem::path file = options.output.out_dir / "summary.json";
  const std::filesystem::path temporary = options.output.out_dir / "summary.json.tmp";
  {
    std::ofstream out(temporary);
    out << summary.dump(2) << "\n";
    if (!out) return false;
  }
  std::filesystem::rename(temporary, file, error);
  return !error;
}

bool HasDesktopSession() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Until SIGINT/SIGTERM, or for `seconds` when that is set.
void WaitForStop(const sigset_t& stop_signals, int seconds) {
  timespec wait{seconds > 0 ? seconds : 3600, 0};
  while (true) {
    const int signal_number = sigtimedwait(&stop_signals, nullptr, &wait);
    if (signal_number > 0 || seconds > 0) break;
    if (signal_number < 0 && errno != EAGAIN && errno != EINTR) break;
  }
}

// Runs the window until it is closed, a stop signal comes, or `seconds` pass.
void RunWindow(const sigset_t& stop_signals, int seconds) {
  std::jthread signal_watch([&stop_signals](const std::stop_token& stop) {
    const timespec step{0, 200'000'000};
    while (!stop.stop_requested()) {
      if (sigtimedwait(&stop_signals, nullptr, &step) > 0) {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
      }
    }
  });
  if (seconds > 0) QTimer::singleShot(std::chrono::seconds(seconds), qApp, &QCoreApplication::quit);
  QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  // SIGINT/SIGTERM end the receiver; they are taken with sigtimedwait, so every
  // other thread (Qt's among them) blocks them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int seconds = 0;
  bool show = false;
  std::optional<ReceiverOptions> options = ParseOptions(argc, argv, seconds, show);
  if (!options) return 2;
  if (show && !HasDesktopSession()) {
    std::fprintf(stderr, "tarnel-receiver: --show needs a desktop session (DISPLAY is not set)\n");
    return 2;
  }
  // Qt sees no options of ours: it would take some (--name among them) as its own.
  static int qt_argc = 1;
  static char* qt_argv[] = {argv[0], nullptr};
  std::optional<QApplication> application;
  if (show) application.emplace(qt_argc, qt_argv);

  std::unique_ptr<receiver::show::ShowPresenter> presenter;
  if (show) {
    presenter = std::make_unique<receiver::show::ShowPresenter>(options->name);
    options->presenter = presenter.get();
  }

  std::vector<std::unique_ptr<ReceiverSide>> sides = MakeSides(*options);
  nlohmann::json ports = nlohmann::json::object();
  for (const auto& side : sides) {
    if (!side->Start()) {
      std::fprintf(stderr, "tarnel-receiver: the %s side could not start\n", side->name());
      return 1;
    }
    ports.update(side->Ports());
  }

  nlohmann::json ready = {{"event", "ready"}, {"name", options->name}};
  ready.update(ports);
  std::cout << ready.dump() << std::endl;

  // "_ziloremote._tcp" under the given name, with TXT raop=, airplay=,
  // mirror=, quentaport= naming the ports; withdrawn when the receiver ends.
  std::unique_ptr<tarnels::discovery::ServicePublisher> publisher;
  if (options->announce) {
    tarnels::discovery::ServiceAnnouncement announcement;
    announcement.name = options->name;
    announcement.port = static_cast<uint16_t>(ports.value("raop", 0));
    announcement.txt = tarnels::discovery::ReceiverTxt(ports.value("raop", 0), ports.value("airplay", 0),
                                                       ports.value("mirror", 0), ports.value("quenta", 0));
    publisher = std::make_unique<tarnels::discovery::ServicePublisher>(announcement);
    const bool established = publisher->WaitEstablished(std::chrono::seconds(10));
    std::cout << nlohmann::json{{"event", established ? "announced" : "announce_failed"}, {"name", options->name}}.dump()
              << std::endl;
    if (!established) std::fprintf(stderr, "tarnel-receiver: could not announce '%s'\n", options->name.c_str());
  }

  if (show)
    RunWindow(stop_signals, seconds);
  else
    WaitForStop(stop_signals, seconds);

  publisher.reset();
  nlohmann::json summary = {{"receiver", {{"name", options->name}, {"ports", ports}}}};
  for (const auto& side : sides) side->Stop();
  for (const auto& side : sides) summary[side->name()] = side->Summary();
  if (!WriteSummary(*options, summary)) {
    std::fprintf(stderr, "tarnel-receiver: cannot write %s\n", (options->output.out_dir / "summary.json").c_str());
    return 1;
  }
  std::cout << nlohmann::json{{"event", "stopped"}}.dump() << std::endl;
  return 0;
}
