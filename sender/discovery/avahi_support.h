// Small pieces shared by the in-process responder and the service publisher:
// server settings, RAII owners for avahi objects, and avahi's log routed into
// the library log.
#pragma once

#include <avahi-common/simple-watch.h>
#include <avahi-core/core.h>

#include <memory>
#include <string>

namespace tarnels::discovery {

struct SimplePollDeleter {
  void operator()(AvahiSimplePoll* poll) const { avahi_simple_poll_free(poll); }
};
using SimplePollPtr = std::unique_ptr<AvahiSimplePoll, SimplePollDeleter>;

struct ServerDeleter {
  void operator()(AvahiServer* server) const { avahi_server_free(server); }
};
using ServerPtr = std::unique_ptr<AvahiServer, ServerDeleter>;

// Settings every server of ours shares: IPv4 only, no host information, and
// port 5353 shared with any other mDNS stack on the machine (a system
// avahi-daemon, other processes of ours). No server publishes the host's
// address records; publishing false gives a browse-only server, which owns no
// records at all and is running at once.
class ServerConfig {
 public:
  ServerConfig(const std::string& host_name, bool publishing);
  ~ServerConfig();
  ServerConfig(const ServerConfig&) = delete;
  ServerConfig& operator=(const ServerConfig&) = delete;
  const AvahiServerConfig* get() const { return &config_; }

 private:
  AvahiServerConfig config_{};
};

// A host name no other server of this process or machine uses: prefix-pid-counter.
std::string UniqueHostName(const char* prefix);

// Sends avahi's own messages to the library log instead of stderr (once per process).
void RouteAvahiLog();

}  // namespace tarnels::discovery
