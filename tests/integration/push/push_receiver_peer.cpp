// A stand-alone push receiver for trying `tarnelcast push` by hand:
//   push_receiver_peer [--port N] [--play-ms N] [--run-seconds N]
// It prints what it sees and does, one line each.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "receiver/push/push_receiver.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  receiver::push::PushReceiverOptions options;
  int run_seconds = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) options.port = static_cast<uint16_t>(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--play-ms") == 0) options.play_time = std::chrono::milliseconds(std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--run-seconds") == 0) run_seconds = std::atoi(argv[i + 1]);
  }
  options.log = [](const std::string& line) {
    std::printf("receiver: %s\n", line.c_str());
    std::fflush(stdout);
  };
  receiver::push::PushReceiver receiver(options);
  if (!receiver.Start()) {
    std::fprintf(stderr, "push_receiver_peer: cannot listen\n");
    return 1;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(run_seconds);
  while (!g_stop && (run_seconds <= 0 || std::chrono::steady_clock::now() < end))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
