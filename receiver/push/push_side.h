// The media-push side (Quenta port) as one ReceiverSide of tarnel-receiver.
#pragma once

#include "receiver/push/push_receiver.h"
#include "receiver/receiver_output.h"
#include "receiver/receiver_side.h"

namespace receiver::push {

// Adapts PushReceiver to the ReceiverSide interface. MakeOptions builds its options, Start and
// Stop are forwarded, and Ports and Summary report the Quenta port and the recorded activity as
// JSON.
class PushSide : public ReceiverSide {
 public:
  explicit PushSide(const ReceiverOptions& options) : push_(MakeOptions(options)) {}
  const char* name() const override { return "push"; }
  bool Start() override { return push_.Start(); }
  void Stop() override { push_.Stop(); }
  nlohmann::json Ports() const override { return {{"quenta", push_.Port()}}; }
  // "last_play" and "last_fetch" appear only after a push was recorded or a fetch finished; the
  // fetched data and the session id are left out.
  nlohmann::json Summary() const override {
    nlohmann::json summary = {{"requests", push_.Requests()},
                              {"events_sent", push_.EventsSent()},
                              {"connections", push_.ConnectionsAccepted()}};
    if (const auto play = push_.LastPlay())
      summary["last_play"] = {{"request_line", play->request_line}, {"url", play->url}};
    if (const auto fetch = push_.LastFetch())
      summary["last_fetch"] = {{"ok", fetch->ok},
                               {"error", fetch->error},
                               {"total_bytes", fetch->total_bytes},
                               {"fetched_bytes", fetch->fetched_bytes},
                               {"range_requests", fetch->range_requests}};
    return summary;
  }

 private:
  // Only the bind address and Quenta port are copied, so every other setting keeps its
  // PushReceiverOptions default: media fetched, completion reported, no play time, no heartbeats,
  // no log.
  static PushReceiverOptions MakeOptions(const ReceiverOptions& options) {
    PushReceiverOptions push;
    push.bind_address = options.bind_address;
    push.port = options.quenta_port;
    return push;
  }
  PushReceiver push_;
};
}  // namespace receiver::push
