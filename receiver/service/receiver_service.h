// A whole receiver: the mirroring, audio and push sides built from one set of
// options, started together, announced over DNS-SD under the receiver's name,
// and stopped in reverse. tarnel-receiver and the receiver service library
// are fronts over it.
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "receiver/receiver_output.h"
#include "receiver/receiver_side.h"

namespace tarnels::discovery {
class ServicePublisher;
}

namespace receiver {

namespace mirror {
class MirrorSide;
}
namespace raop {
class RaopSide;
}

class ReceiverService {
 public:
  explicit ReceiverService(ReceiverOptions options);
  ~ReceiverService();
  ReceiverService(const ReceiverService&) = delete;
  ReceiverService& operator=(const ReceiverService&) = delete;

  // Starts every side; on failure the ones already started are stopped again
  // and error names the side that could not start.
  bool Start(std::string& error);
  // Announces the started receiver ("_ziloremote._tcp" under its name, TXT
  // naming its ports) and waits up to timeout for the name to be taken;
  // false when it was not (another host has it, or no responder). Withdrawn
  // by Stop.
  bool Announce(std::chrono::milliseconds timeout);
  // The same without waiting: the name is taken in the background.
  void BeginAnnouncing();
  enum class Announcement { kNone, kPending, kEstablished, kFailed };
  // Where the announcement stands; may be asked from any thread while the
  // service is neither announcing anew nor stopping.
  Announcement announcement() const;
  // Withdraws the announcement, then stops the sides; safe to call twice.
  void Stop();

  // Ports by TXT key ("raop", "airplay", "mirror", "quenta"); after Start.
  const nlohmann::json& Ports() const { return ports_; }
  // What every side saw, plus how sound and picture started against each
  // other; after Stop.
  nlohmann::json Summary() const;
  const ReceiverOptions& options() const { return options_; }

 private:
  nlohmann::json SyncSummary() const;

  ReceiverOptions options_;
  std::vector<std::unique_ptr<ReceiverSide>> sides_;
  mirror::MirrorSide* mirror_ = nullptr;  // in sides_
  raop::RaopSide* audio_ = nullptr;       // in sides_
  nlohmann::json ports_ = nlohmann::json::object();
  std::unique_ptr<tarnels::discovery::ServicePublisher> publisher_;
  bool started_ = false;
};

}  // namespace receiver
