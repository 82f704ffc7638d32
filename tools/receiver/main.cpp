// tarnel-receiver: the reference receiver. Speaks the receiver's side of the
// casting protocols, records what a sender did, and writes a JSON summary
// (plus the received H.264 and a PNG of the last frame) to --out. With --show
// it also plays the picture in a window and the sound on the default sink.
//
// The receiver itself is a ReceiverService (receiver/service); this front
// reads the options, shows the window and writes the summary.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <QApplication>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "receiver/receiver_output.h"
#include "receiver/service/receiver_service.h"
#include "receiver/show/show_presenter.h"

namespace {

using receiver::ReceiverOptions;

bool ParsePicture(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const std::string w = text.substr(0, x), h = text.substr(x + 1);
  const auto [w_end, w_error] = std::from_chars(w.data(), w.data() + w.size(), width);
  const auto [h_end, h_error] = std::from_chars(h.data(), h.data() + h.size(), height);
  return w_error == std::errc() && w_end == w.data() + w.size() && h_error == std::errc() &&
         h_end == h.data() + h.size() && width >= 16 && height >= 16 && width <= 8192 && height <= 8192;
}

// nullopt after printing a complaint (exit code 2) or the help (exit code 0).
std::optional<ReceiverOptions> ParseOptions(int argc, char** argv, int& seconds, bool& show, int& exit_code) {
  ReceiverOptions options;
  CLI::App app(
      "A receiver for screen mirroring on this machine: answers a sender, decodes the picture\n"
      "and, on exit (Ctrl-C / SIGTERM), writes what it saw to --out.",
      "tarnel-receiver");
  app.footer("On start it prints one JSON line with its ports: {\"event\":\"ready\",...}.");
  bool no_announce = false;
  std::string picture, out_dir;
  app.add_option("--name", options.name, "name to announce (default tarnel-receiver)");
  app.add_flag("--no-announce", no_announce, "do not announce over DNS-SD; pass the ports to the sender");
  const CLI::Option* bind = app.add_option("--bind", options.bind_address,
                                           "IPv4 address to listen on (default: every address when announcing,\n"
                                           "127.0.0.1 with --no-announce)");
  app.add_option("--raop-port", options.raop_port, "RTSP control / RAOP port (default: any free port)");
  app.add_option("--airplay-port", options.airplay_port, "AirPlay port (default: any free port)");
  app.add_option("--mirror-port", options.mirror_port, "mirroring data port (default: any free port)");
  app.add_option("--quenta-port", options.quenta_port, "media push port (default: any free port)");
  app.add_option("--picture", picture, "picture size reported to the sender, WxH (default 1920x1080)");
  app.add_option("--out", out_dir, "write summary.json, mirror.h264 and mirror-last.png there");
  app.add_option("--seconds", seconds, "exit by itself after N seconds")->check(CLI::PositiveNumber);
  app.add_flag("--show", show,
               "play the picture in a window and the sound on the default sink;\n"
               "closing the window ends the receiver");
  CLI::Option_group* faults = app.add_option_group("Faults");
  faults->add_option("--refuse", options.faults.refuse, "refuse the stream request with that status")
      ->check(CLI::IsMember({453, 461}));
  faults->add_option("--drop-after", options.faults.drop_after, "drop the mirroring connection after N packets")
      ->check(CLI::PositiveNumber);
  faults->add_flag("--stall", options.faults.stall, "never answer the stream request");
  faults->add_flag("--malformed", options.faults.malformed, "answer with broken texts");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    exit_code = error.get_exit_code() == 0 ? 0 : 2;
    if (exit_code == 0) {
      std::fputs(app.help().c_str(), stdout);
    } else {
      std::fprintf(stderr, "tarnel-receiver: %s (see --help)\n", error.what());
    }
    return std::nullopt;
  }
  if (!picture.empty() && !ParsePicture(picture, options.width, options.height)) {
    std::fprintf(stderr, "tarnel-receiver: bad value for --picture: '%s' (see --help)\n", picture.c_str());
    exit_code = 2;
    return std::nullopt;
  }
  if (!out_dir.empty()) options.output.out_dir = out_dir;
  options.announce = !no_announce;
  // A receiver that announces itself is reached at the address it is found
  // at, which is not loopback.
  if (options.announce && bind->count() == 0) options.bind_address = "0.0.0.0";
  return options;
}

// JSON text that never throws: bytes that are not UTF-8 (a --name given in
// another encoding) come out as U+FFFD instead of ending the receiver.
std::string JsonText(const nlohmann::json& value, int indent = -1) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool WriteSummary(const ReceiverOptions& options, const nlohmann::json& summary) {
  if (options.output.out_dir.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(options.output.out_dir, error);
  const std::filesystem::path file = options.output.out_dir / "summary.json";
  const std::filesystem::path temporary = options.output.out_dir / "summary.json.tmp";
  {
    std::ofstream out(temporary);
    out << JsonText(summary, 2) << "\n";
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

int Run(int argc, char** argv) {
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
  int exit_code = 2;
  std::optional<ReceiverOptions> options = ParseOptions(argc, argv, seconds, show, exit_code);
  if (!options) return exit_code;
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

  receiver::ReceiverService service(*options);
  if (std::string error; !service.Start(error)) {
    std::fprintf(stderr, "tarnel-receiver: %s\n", error.c_str());
    return 1;
  }
  nlohmann::json ready = {{"event", "ready"}, {"name", options->name}};
  ready.update(service.Ports());
  std::cout << JsonText(ready) << std::endl;

  // "_ziloremote._tcp" under the given name, with TXT raop=, airplay=,
  // mirror=, quentaport= naming the ports; withdrawn when the receiver ends.
  if (options->announce) {
    const bool established = service.Announce(std::chrono::seconds(10));
    std::cout << JsonText({{"event", established ? "announced" : "announce_failed"}, {"name", options->name}})
              << std::endl;
    if (!established) std::fprintf(stderr, "tarnel-receiver: could not announce '%s'\n", options->name.c_str());
  }

  if (show)
    RunWindow(stop_signals, seconds);
  else
    WaitForStop(stop_signals, seconds);

  service.Stop();
  if (!WriteSummary(*options, service.Summary())) {
    std::fprintf(stderr, "tarnel-receiver: cannot write %s\n", (options->output.out_dir / "summary.json").c_str());
    return 1;
  }
  std::cout << JsonText({{"event", "stopped"}}) << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tarnel-receiver: %s\n", error.what());
    return 1;
  }
}
