// The RAOP audio side as one ReceiverSide of tarnel-receiver. It shares the
// control port with the mirroring side: that side hands it the requests it
// does not answer itself (ControlHandler).
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "receiver/raop/raop_receiver.h"
#include "receiver/receiver_output.h"
#include "receiver/receiver_side.h"

namespace receiver::raop {

class RaopSide : public ReceiverSide {
 public:
  explicit RaopSide(const ReceiverOptions& options);

  const char* name() const override { return "audio"; }
  bool Start() override { return receiver_.Start(); }
  void Stop() override { receiver_.Stop(); }
  nlohmann::json Ports() const override { return {{"audio_data", receiver_.audio_port()}}; }
  nlohmann::json Summary() const override;

  // Answers the RAOP requests of the control connection (head up to its blank
  // line, then the body); nullopt for every other request.
  std::function<std::optional<std::string>(const std::string& head, const std::string& body)> ControlHandler();

  RaopReceiver& receiver() { return receiver_; }

 private:
  RaopReceiver receiver_;
};

}  // namespace receiver::raop
