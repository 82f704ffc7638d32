/*
 * Adapts a RaopReceiver to the receiver's side interface. It builds the receiver's options from
 * the shared ones and takes the RAOP requests the control connection passes on. Summary then turns
 * the receiver's stats, requests and decoded sound into JSON.
 */
#include "receiver/raop/raop_side.h"

#include <cmath>

#include "receiver/presenter.h"

namespace receiver::raop {
namespace {

// A WAV path is set only when an output folder is given. Presenter callbacks are set only when a
// presenter exists; they capture its raw pointer, which the presenter's owner keeps alive.
RaopReceiver::Options MakeOptions(const ReceiverOptions& options) {
  RaopReceiver::Options raop;
  raop.bind_ip = options.bind_address;
  if (!options.output.out_dir.empty()) raop.wav_path = options.output.out_dir / "audio.wav";
  if (Presenter* presenter = options.presenter) {
    raop.on_sound = [presenter](std::span<const float> sound) { presenter->PlaySound(sound); };
    raop.on_volume = [presenter](float decibels) { presenter->SetVolume(decibels); };
  }
  return raop;
}

// Frequency of the loudest steady tone in the left channel, from its upward
// crossings. A crossing counts only after the signal went below -kThreshold,
// so the decoder's near-silent noise (before the tone, or while a stream is
// moved between sinks) is not taken for cycles.
double ToneEstimate(const std::vector<float>& sound) {
  constexpr float kThreshold = 0.02f;
  long first = -1, last = -1, crossings = 0;
  bool below = false;
  // Stepping by two reads only the left channel of the interleaved stereo samples, so i / 2 is the
  // frame number.
  for (size_t i = 0; i < sound.size(); i += 2) {
    if (sound[i] < -kThreshold) {
      below = true;
    } else if (below && sound[i] >= kThreshold) {
      below = false;
      if (first < 0) first = static_cast<long>(i / 2);
      last = static_cast<long>(i / 2);
      ++crossings;
    }
  }
  // crossings - 1 whole cycles span last - first frames at 44100 frames per second. For example,
  // 441 crossings over 44000 frames give 440 * 44100 / 44000 = 441 Hz. Fewer than two crossings
  // give 0.
  return crossings > 1 ? static_cast<double>(crossings - 1) * 44100.0 / static_cast<double>(last - first) : 0.0;
}

}  // namespace

RaopSide::RaopSide(const ReceiverOptions& options) : receiver_(MakeOptions(options)) {}

std::function<std::optional<std::string>(const std::string&, const std::string&)> RaopSide::ControlHandler() {
  return [this](const std::string& head, const std::string& body) -> std::optional<std::string> {
    // The head arrives without its blank line, so it is put back before the body for ParseRequest.
    // Requests that do not parse, or that this side does not handle, give nullopt for the caller
    // to answer elsewhere.
    std::optional<RtspRequest> request = ParseRequest(head + "\r\n\r\n" + body);
    if (!request || !RaopReceiver::Handles(request->method)) return std::nullopt;
    return receiver_.Answer(*request);
  };
}

nlohmann::json RaopSide::Summary() const {
  const RaopStats stats = receiver_.Stats();
  nlohmann::json requests = nlohmann::json::array();
  for (const RtspRequest& request : receiver_.Requests())
    requests.push_back({{"method", request.method}, {"uri", request.uri}, {"cseq", request.cseq.value_or(-1)}});
  const std::vector<float> sound = receiver_.Sound();
  nlohmann::json summary = {
      {"requests", requests},
      {"packets", stats.packets},
      {"packets_per_second", stats.packets_per_second},
      {"sequence_breaks", stats.sequence_breaks},
      {"timestamp_breaks", stats.timestamp_breaks},
      {"wrong_payload_type", stats.wrong_payload_type},
      {"decode_errors", stats.decode_errors},
      {"first_sequence", stats.first_sequence},
      {"first_timestamp", stats.first_timestamp},
      {"decoded_seconds", static_cast<double>(stats.decoded_frames) / 44100.0},
      {"tone_hz", std::round(ToneEstimate(sound) * 10) / 10},
      {"teardown_seen", stats.teardown_seen},
      {"packets_after_teardown", stats.packets_after_teardown},
  };
  // The volume key appears only once a SET_PARAMETER has set a volume.
  if (const auto volume = receiver_.Volume()) summary["volume"] = *volume;
  return summary;
}

}  // namespace receiver::raop
