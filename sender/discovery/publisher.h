// Announcing a receiver: a "_ziloremote._tcp" service with the TXT record that
// names the receiver's ports, published by a small avahi-core server of its
// own (own thread, own host name), so it needs no system daemon and can run
// beside one. Used by the reference receiver and by tests.
//
// The service is announced from construction (after the host name has been
// probed, about 2 s) until destruction, which withdraws it with goodbye
// packets so browsers drop it at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarnels::discovery {

struct ServiceAnnouncement {
  std::string name;               // instance name (UTF-8)
  uint16_t port = 0;              // the service's own port (the RAOP port by convention)
  std::vector<std::string> txt;   // TXT entries in order, e.g. "raop=52244"
  uint32_t interface_index = 0;   // 0: every interface
};

// TXT entries "raop=", "airplay=", "mirror=", "quentaport=" with the given ports.
std::vector<std::string> ReceiverTxt(int raop_port, int airplay_port, int mirror_port, int quenta_port);

class ServicePublisher {
 public:
  enum class State { kStarting, kEstablished, kFailed };

  explicit ServicePublisher(ServiceAnnouncement announcement);
  ~ServicePublisher();
  ServicePublisher(const ServicePublisher&) = delete;
  ServicePublisher& operator=(const ServicePublisher&) = delete;

  // Waits until the service is established or has failed (for example its
  // name is taken by another host); true when established.
  bool WaitEstablished(std::chrono::milliseconds timeout);
  State state() const;

 private:
  class Impl;  // the avahi server and its thread
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarnels::discovery
