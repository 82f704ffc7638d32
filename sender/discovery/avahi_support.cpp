#include "sender/discovery/avahi_support.h"

#include <avahi-common/malloc.h>
#include <avahi-core/log.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "sender/core/log.h"

namespace tarnels::discovery {

ServerConfig::ServerConfig(const std::string& host_name, bool publishing) {
  avahi_server_config_init(&config_);
  config_.host_name = avahi_strdup(host_name.c_str());
  config_.use_ipv4 = 1;
  config_.use_ipv6 = 0;
  config_.publish_hinfo = 0;
  config_.publish_workstation = 0;
  config_.publish_domain = 0;
  // Never the host's own address records: every stack on the host would
  // claim the same reverse-lookup names and keep renaming itself. A publisher
  // adds the A records of its own host name instead (see publisher.cpp).
  config_.publish_addresses = 0;
  config_.disable_publishing = publishing ? 0 : 1;
  config_.disallow_other_stacks = 0;
  config_.enable_wide_area = 0;
}

ServerConfig::~ServerConfig() { avahi_server_config_free(&config_); }

std::string UniqueHostName(const char* prefix) {
  static std::atomic<unsigned> counter{0};
  return std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

namespace {
void LogAvahiMessage(AvahiLogLevel level, const char* text) {
  static constexpr const char* kLevels[] = {"error", "warning", "notice", "info", "debug"};
  const char* word = (level >= 0 && level < 5) ? kLevels[level] : "log";
  LogAt("avahi", __LINE__, "------avahi %s: %s", word, text != nullptr ? text : "");
}
}  // namespace

void RouteAvahiLog() {
  static std::once_flag once;
  std::call_once(once, [] { avahi_set_log_function(LogAvahiMessage); });
}

}  // namespace tarnels::discovery
