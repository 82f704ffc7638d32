// The mirroring side as one ReceiverSide of tarnel-receiver.
#pragma once

#include <memory>

#include "receiver/mirror/mirror_receiver.h"
#include "receiver/presenter.h"
#include "receiver/receiver_output.h"
#include "receiver/receiver_side.h"

namespace receiver::mirror {

// Adapts MirrorReceiver to the ReceiverSide interface: each override forwards to the single
// receiver built from the shared ReceiverOptions, so Start and Stop follow MirrorReceiver's rules
// (Start is false when a port cannot be bound).
class MirrorSide : public ReceiverSide {
 public:
  // control_handler answers the control port's other RTSP requests (the audio side).
  MirrorSide(const ReceiverOptions& options,
             std::function<std::optional<std::string>(const std::string&, const std::string&)> control_handler = {})
      : receiver_(MakeOptions(options, std::move(control_handler))) {}

  const char* name() const override { return "mirror"; }
  bool Start() override { return receiver_.Start(); }
  void Stop() override { receiver_.Stop(); }
  // Reports the ports actually bound, which differ from the requested ones when a requested port
  // was 0 and any free port was taken.
  nlohmann::json Ports() const override {
    return {{"raop", receiver_.raop_port()}, {"airplay", receiver_.airplay_port()}, {"mirror", receiver_.mirror_port()}};
  }
  // Merges the two reports: the stream findings form the object, and the request log goes under
  // "requests".
  nlohmann::json Summary() const override {
    nlohmann::json summary = receiver_.Summary();
    summary["requests"] = receiver_.Requests();
    return summary;
  }
  MirrorReceiver& receiver() { return receiver_; }

 private:
  // Copies only the fields both option sets share; name_mirror_port and on_stream_request keep
  // MirrorReceiverOptions' defaults.
  static MirrorReceiverOptions MakeOptions(
      const ReceiverOptions& options,
      std::function<std::optional<std::string>(const std::string&, const std::string&)> control_handler) {
    MirrorReceiverOptions mirror;
    mirror.bind_address = options.bind_address;
    mirror.raop_port = options.raop_port;
    mirror.airplay_port = options.airplay_port;
    mirror.mirror_port = options.mirror_port;
    mirror.width = options.width;
    mirror.height = options.height;
    // The faults are copied field by field into MirrorFaults, so the shared options' fault block
    // must keep the same meaning for refuse, drop_after, stall and malformed.
    mirror.faults = MirrorFaults{options.faults.refuse, options.faults.drop_after, options.faults.stall,
                                 options.faults.malformed};
    mirror.out_dir = options.output.out_dir;
    mirror.control_handler = std::move(control_handler);
    mirror.on_session_started = options.on_session_started;
    mirror.on_session_ended = options.on_session_ended;
    // Frames reach the presenter only when one is set; otherwise on_frame stays empty. The lambda
    // holds the raw pointer, so the presenter must outlive the receiver's mirroring threads.
    if (Presenter* presenter = options.presenter)
      mirror.on_frame = [presenter](const AVFrame& frame) { presenter->ShowPicture(frame); };
    return mirror;
  }

  MirrorReceiver receiver_;
};

}  // namespace receiver::mirror
