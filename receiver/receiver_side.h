// One protocol side of the reference receiver (mirroring, audio, push, ...).
// main.cpp builds each side from the shared options, starts them all, prints
// their ports, and at the end stops them and writes one JSON summary with one
// entry per side.
#pragma once

#include <nlohmann/json.hpp>

namespace receiver {

class ReceiverSide {
 public:
  virtual ~ReceiverSide() = default;
  // Key of this side in the summary ("mirror", "audio", "push").
  virtual const char* name() const = 0;
  // Binds its ports and starts its threads; false when it cannot.
  virtual bool Start() = 0;
  // Ends its threads and closes its connections; called once.
  virtual void Stop() = 0;
  // Ports it listens on, by the TXT key that names them ("raop", "airplay", ...).
  virtual nlohmann::json Ports() const = 0;
  // What it saw; called after Stop.
  virtual nlohmann::json Summary() const = 0;
};

}  // namespace receiver
