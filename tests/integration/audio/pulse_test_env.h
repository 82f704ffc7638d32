// Small helpers for tests that run against the test environment's PulseAudio
// daemon (default sink "test_sink"): query it with pactl, play a tone.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/sine_fit.h"

namespace audio_test {

inline std::string Shell(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    ::pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

inline bool PulseAvailable() { return std::system("pactl info >/dev/null 2>&1") == 0; }

inline std::string DefaultSink() { return Shell("pactl get-default-sink"); }

// Name of the sink each playing stream is on.
inline std::vector<std::string> StreamSinks() {
  std::vector<std::pair<std::string, std::string>> sinks;  // index, name
  std::istringstream sink_lines(Shell("pactl list short sinks"));
  for (std::string line; std::getline(sink_lines, line);) {
    std::istringstream fields(line);
    std::string index, name;
    fields >> index >> name;
    sinks.emplace_back(index, name);
  }
  std::vector<std::string> result;
  std::istringstream stream_lines(Shell("pactl list short sink-inputs"));
  for (std::string line; std::getline(stream_lines, line);) {
    std::istringstream fields(line);
    std::string index, sink;
    fields >> index >> sink;
    std::string name = "?" + sink;
    for (const auto& [i, n] : sinks)
      if (i == sink) name = n;
    result.push_back(name);
  }
  return result;
}

inline bool SinkExists(const std::string& name) {
  std::istringstream lines(Shell("pactl list short sinks"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string index, sink;
    fields >> index >> sink;
    if (sink == name) return true;
  }
  return false;
}

inline bool SinkMuted(const std::string& name) { return Shell("pactl get-sink-mute " + name) == "Mute: yes"; }

// Waits (bounded) until the condition holds.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A sine played into the default sink by ffmpeg, as a desktop program would.
class Tone {
 public:
  explicit Tone(int frequency_hz, int seconds = 30)
      : player_({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                 "sine=frequency=" + std::to_string(frequency_hz) + ":duration=" + std::to_string(seconds) +
                     ":sample_rate=44100",
                 "-ac", "2", "-af", "volume=0.5", "-f", "pulse", "tone"}) {}
  bool started() const { return player_.started(); }

 private:
  test_support::ChildProcess player_;
};

// Frequency of a tone from its rising zero crossings.
inline double ZeroCrossingFrequency(const std::vector<float>& mono, double rate) {
  int first = -1, last = -1, crossings = 0;
  for (size_t i = 1; i < mono.size(); ++i) {
    if (mono[i - 1] < 0 && mono[i] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) * rate / (last - first);
}

using testsupport::SineSnr;

// Best SNR over frequencies near the estimate (the fit is sharp over seconds).
inline double BestSineSnr(const std::vector<float>& samples, double estimate, double rate) {
  double best = -100;
  for (double f = estimate - 2.0; f <= estimate + 2.0; f += 0.05) best = std::max(best, SineSnr(samples, f, rate));
  return best;
}

}  // namespace audio_test
