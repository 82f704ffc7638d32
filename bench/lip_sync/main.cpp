// Sound against picture at the receiver. Every 1.5 s the screen flashes white
// and, at the same instant, a beep goes into an ordinary low-latency
// PulseAudio stream on the PC; the reference receiver (in this process)
// decodes both, and the arrival of each flash is paired with the arrival of
// its beep. Also measured: the start gap, packets after TEARDOWN, the
// sender's own sound delay (from its log) and how long its audio thread took
// to end after the stop. Prints name=value pairs on its last line.
#include <pulse/simple.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/registry.h"
#include "sender/api/tarnels.h"
#include "receiver/mirror/mirror_side.h"
#include "receiver/presenter.h"
#include "receiver/raop/raop_side.h"

namespace {

using Clock = std::chrono::steady_clock;
// Flashes and beeps start together once per period, and this period is also the window in which
// each flash made is paired with its arrivals.
constexpr auto kFlashEvery = std::chrono::milliseconds(1500);
// The screen stays white for 300 ms and then black for 1200 ms, so every flash begins with a
// dark-to-bright change at the receiver.
constexpr auto kFlashLength = std::chrono::milliseconds(300);
constexpr int kRate = 44100;
// 44100 / 200 = 220 frames per chunk, which is 440 int16 samples in stereo and about 4.99 ms of
// sound.
constexpr int kChunkFrames = kRate / 200;  // 5 ms per write

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the values by copy, sorts them and picks the nearest rank round(p × (n − 1)); with 5
// values, p = 0.5 gives index 2 and p = 1.0 gives index 4. Callers must pass at least one value.
double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5))];
}

// Arrivals of flashes and beeps at the receiver: the first bright picture
// after a dark one, the first loud packet after quiet ones.
class Arrivals : public receiver::Presenter {
 public:
  // Reads the luma of the centre pixel from plane 0 and counts above 128 as bright. It records a
  // time only on a dark-to-bright change, so a flash that spans many frames is counted once.
  void ShowPicture(const AVFrame& frame) override {
    const uint8_t luma = frame.data[0][(frame.height / 2) * frame.linesize[0] + frame.width / 2];
    const bool bright = luma > 128;
    std::lock_guard lock(mutex_);
    if (bright && !bright_) flashes_.push_back(Clock::now());
    bright_ = bright;
  }
  // Uses the peak absolute sample with hysteresis: a peak above 0.2 marks the stream loud, and the
  // time is recorded only when it was quiet before. Only a peak below 0.05 makes it quiet again,
  // so the fading packets of one beep cannot start a second arrival.
  void PlaySound(std::span<const float> sound) override {
    float peak = 0;
    for (float sample : sound) peak = std::max(peak, std::fabs(sample));
    std::lock_guard lock(mutex_);
    if (peak > 0.2f && !loud_) beeps_.push_back(Clock::now());
    if (peak > 0.2f) loud_ = true;
    if (peak < 0.05f) loud_ = false;
  }
  // Volume changes have no bearing on arrival times and are ignored.
  void SetVolume(float) override {}
  // Returns a copy under the lock, so the caller never reads a vector that a presenter callback is
  // appending to.
  std::vector<Clock::time_point> Flashes() {
    std::lock_guard lock(mutex_);
    return flashes_;
  }
  std::vector<Clock::time_point> Beeps() {
    std::lock_guard lock(mutex_);
    return beeps_;
  }

 private:
  // Guards the edge state and both time lists, which the presenter callbacks write and Flashes()
  // and Beeps() read.
  std::mutex mutex_;
  bool bright_ = false;
  bool loud_ = false;
  std::vector<Clock::time_point> flashes_, beeps_;
};

// A playback stream on the default sink with about 20 ms of buffer: silence,
// and a 100 ms 1 kHz beep whenever Beep() is called.
class Beeper {
 public:
  // Opens stereo 16-bit playback at 44.1 kHz with a target buffer of 20 ms turned into bytes; the
  // other fields set to −1 leave the server's defaults. The thread starts only if the stream
  // opened, and ok() reports whether it did.
  Beeper() {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(20'000, &spec));
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    int error = 0;
    stream_ = pa_simple_new(nullptr, "lip_sync", PA_STREAM_PLAYBACK, nullptr, "beep", &spec, nullptr, &attributes,
                            &error);
    if (stream_ != nullptr) thread_ = std::jthread([this](const std::stop_token& stop) { Play(stop); });
  }
  // Resetting the jthread requests stop and joins it before the stream is freed, so Play never
  // writes to a freed stream.
  ~Beeper() {
    thread_ = {};
    if (stream_ != nullptr) pa_simple_free(stream_);
  }
  Beeper(const Beeper&) = delete;
  Beeper& operator=(const Beeper&) = delete;
  bool ok() const { return stream_ != nullptr; }
  // 4410 frames is 100 ms. A second call restarts the count rather than adding to it.
  void Beep() { beep_frames_left_ = kRate / 10; }

 private:
  // Each pass writes one 5 ms chunk, and the blocking write paces the loop at the playback rate.
  // The first `left` frames of the chunk carry the tone: 4410 frames last 20 full chunks, then 10
  // frames, then silence. The phase advances only while the tone plays.
  void Play(const std::stop_token& stop) {
    std::vector<int16_t> chunk(kChunkFrames * 2);
    long phase = 0;
    while (!stop.stop_requested()) {
      const int left = beep_frames_left_.exchange(std::max(0, beep_frames_left_.load() - kChunkFrames));
      for (int i = 0; i < kChunkFrames; ++i) {
        const bool on = i < left;
        const auto value =
            on ? static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(phase++) / kRate)) : 0;
        chunk[2 * i] = chunk[2 * i + 1] = value;
      }
      int error = 0;
      // A failed write ends the thread, and nothing more is played.
      if (pa_simple_write(stream_, chunk.data(), chunk.size() * sizeof(int16_t), &error) < 0) return;
    }
  }
  pa_simple* stream_ = nullptr;
  std::atomic<int> beep_frames_left_{0};
  std::jthread thread_;
};

// Scans the whole log and keeps the last line that yields both numbers. It returns nullopt if no
// line does or the file cannot be opened.
std::optional<std::pair<double, double>> SoundDelayFromLog(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::optional<std::pair<double, double>> found;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("sound delay median=");
    double median = 0, p95 = 0;
    if (at != std::string::npos && std::sscanf(line.c_str() + at, "sound delay median=%lf ms p95=%lf", &median, &p95) == 2)
      found = std::make_pair(median, p95);
  }
  return found;
}

// A plain substring search, line by line; it gives false for a log that cannot be opened.
bool LogHas(const std::filesystem::path& log, const std::string& text) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The run length in seconds is at least 3, and 12 by default.
  const int seconds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 12;
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "lip_sync: needs an X display and PulseAudio (run bench/lip_sync.sh)\n");
    return 1;
  }
  // Private settings and a private folder with "tarnel.log", so the engine logs.
  const std::filesystem::path work = std::filesystem::temp_directory_path() / ("lip_sync." + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  setenv("XDG_CONFIG_HOME", work.c_str(), 1);
  // The engine's log is opened by a relative name, so the working directory must be the private
  // folder.
  std::filesystem::current_path(work);
  std::ofstream("tarnel.log").close();
  if (auto key = platform::RegistryKey::Create("Software\\screen-capture-recorder")) key->Write("default_max_fps", uint32_t{30});
  if (auto key = platform::RegistryKey::Create("Software\\vantrel")) key->Write("pixel_s", uint32_t{2});

  xcb_connection_t* x = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(x)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
  const xcb_gcontext_t white = xcb_generate_id(x), black = xcb_generate_id(x);
  uint32_t white_value = screen->white_pixel, black_value = screen->black_pixel;
  xcb_create_gc(x, white, screen->root, XCB_GC_FOREGROUND, &white_value);
  xcb_create_gc(x, black, screen->root, XCB_GC_FOREGROUND, &black_value);
  // Fills the 1920×1080 root. The input-focus round trip flushes the request and waits for the
  // server to handle it, so the time taken afterwards follows the drawing.
  auto fill = [&](xcb_gcontext_t colour) {
    const xcb_rectangle_t all{0, 0, 1920, 1080};
    xcb_poly_fill_rectangle(x, screen->root, colour, 1, &all);
    free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));  // drawn once this returns
  };
  fill(black);

  // Declared before the receivers, so it outlives their callbacks.
  Arrivals arrivals;
  receiver::ReceiverOptions options;
  options.presenter = &arrivals;
  receiver::raop::RaopSide audio(options);
  receiver::mirror::MirrorSide mirror(options, audio.ControlHandler());
  if (!audio.Start() || !mirror.Start()) return 1;
  const std::string raop = std::to_string(mirror.receiver().raop_port());
  const std::string airplay = std::to_string(mirror.receiver().airplay_port());
  // The sender is pointed at the in-process receivers' ports on loopback.
  if (const int result = startVantrel(0, "127.0.0.1", raop.c_str(), airplay.c_str()); result != 0) {
    std::fprintf(stderr, "lip_sync: startVantrel gave %d\n", result);
    return 1;
  }
  Beeper beeper;  // on the default sink, which the cast has made its own
  if (!beeper.ok()) {
    std::fprintf(stderr, "lip_sync: no PulseAudio playback stream\n");
    return 1;
  }
  // Lets the cast settle before the first flash.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  std::vector<Clock::time_point> made;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  // A flash starts only if a whole period fits before the end. With 12 s that is about 8 flashes,
  // at 0, 1.5, … 10.5 s.
  while (Clock::now() + kFlashEvery <= end) {
    // The time is taken before the beep and the fill, so both arrivals are measured from the same
    // instant.
    made.push_back(Clock::now());
    beeper.Beep();
    fill(white);
    std::this_thread::sleep_for(kFlashLength);
    fill(black);
    std::this_thread::sleep_for(kFlashEvery - kFlashLength);
  }

  const auto stop_called = Clock::now();
  stopVantrel();
  double audio_end_ms = -1;
  // Polls the log every 1 ms for up to 3 s for the sender's audio-thread end; audio_end_ms stays
  // −1 if the line never appears.
  while (Clock::now() - stop_called < std::chrono::seconds(3)) {
    if (LogHas("tarnel.log", "-------audio end")) {
      audio_end_ms = Ms(Clock::now() - stop_called);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The 500 ms wait lets late packets arrive and be counted after TEARDOWN before the receivers
  // stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  mirror.Stop();
  audio.Stop();
  xcb_disconnect(x);

  // Pair each flash made with the first flash and beep arrival after it.
  const std::vector<Clock::time_point> flashes = arrivals.Flashes(), beeps = arrivals.Beeps();
  // Arrival lists are appended in time order, so the first match in [from, until) is the earliest
  // arrival.
  auto first_after = [](const std::vector<Clock::time_point>& times, Clock::time_point from, Clock::time_point until) {
    for (const auto& t : times)
      if (t >= from && t < until) return std::optional<Clock::time_point>(t);
    return std::optional<Clock::time_point>();
  };
  std::vector<double> offsets;
  for (size_t i = 0; i < made.size(); ++i) {
    // The window ends at the next flash made; the last flash gets one full period.
    const auto until = i + 1 < made.size() ? made[i + 1] : made[i] + kFlashEvery;
    const auto flash = first_after(flashes, made[i], until);
    const auto beep = first_after(beeps, made[i], until);
    if (!flash || !beep) {
      std::printf("pair %zu: %s\n", i, !flash ? "flash not seen" : "beep not heard");
      continue;
    }
    // A positive offset means the sound arrived after the picture.
    offsets.push_back(Ms(*beep - *flash));
    std::printf("pair %zu: picture +%.1f ms, sound +%.1f ms, offset %+.1f ms\n", i, Ms(*flash - made[i]),
                Ms(*beep - made[i]), offsets.back());
  }
  const auto first_picture = mirror.receiver().FirstVideoArrival();
  const auto first_sound = audio.receiver().FirstPacketArrival();
  // −1 marks a start gap that could not be measured because one side never arrived.
  const double start_gap_ms = first_picture && first_sound ? Ms(*first_sound - *first_picture) : -1.0;
  const auto delay = SoundDelayFromLog("tarnel.log");
  const uint64_t after_teardown = audio.receiver().Stats().packets_after_teardown;
  // Leaves the folder before deleting it.
  std::filesystem::current_path("/");
  std::filesystem::remove_all(work);
  if (offsets.size() < 3) {
    std::fprintf(stderr, "lip_sync: only %zu of %zu pairs were seen\n", offsets.size(), made.size());
    return 1;
  }
  // Drift is the median of the last third minus the median of the first third. With 8 offsets the
  // third is 2, and with two values p = 0.5 picks the larger of each pair.
  const size_t third = std::max<size_t>(1, offsets.size() / 3);
  const double drift = Percentile(std::vector<double>(offsets.end() - static_cast<long>(third), offsets.end()), 0.5) -
                       Percentile(std::vector<double>(offsets.begin(), offsets.begin() + static_cast<long>(third)), 0.5);
  std::printf(
      "offset_median_ms=%.1f offset_min_ms=%.1f offset_max_ms=%.1f drift_ms=%.1f pairs=%zu/%zu start_gap_ms=%.1f "
      "after_teardown=%llu sound_delay_median_ms=%.1f sound_delay_p95_ms=%.1f audio_end_ms=%.1f\n",
      Percentile(offsets, 0.5), Percentile(offsets, 0.0), Percentile(offsets, 1.0), drift, offsets.size(), made.size(),
      start_gap_ms, static_cast<unsigned long long>(after_teardown), delay ? delay->first : -1.0,
      delay ? delay->second : -1.0, audio_end_ms);
  return 0;
}
