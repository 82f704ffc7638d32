/*
 * Works out the service URLs from environment variables, falling back to build-time defaults. An
 * empty or malformed value turns that service off with a one-time log message.
 * ServiceAvailabilityText sums up which of the three services are on.
 */
#include "app/services/common/service_endpoints.h"

#include <cctype>
#include <cstdlib>

#include "app/services/common/service_log.h"

namespace vantrel::services {
namespace {

std::string Configured(const char* variable, const char* build_default) {
  // A variable set to an empty value overrides a non-empty build default and so turns the service
  // off.
  if (const char* value = std::getenv(variable)) return value;
  return build_default;
}

std::optional<std::string> HostBased(const char* variable, const char* build_default, const char* prefix,
                                     const char* suffix, const char* topic) {
  const std::string host = Configured(variable, build_default);
  if (host.empty()) {
    LogOnce(topic, "no service host configured; the service stays off");
    return std::nullopt;
  }
  if (!IsPlainHostText(host)) {
    LogOnce(topic, "the configured service host is not a plain host[:port]; the service stays off");
    return std::nullopt;
  }
  return std::string(prefix) + host + suffix;
}

}  // namespace

bool IsPlainHostText(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const auto u = static_cast<unsigned char>(c);
    // Only letters, digits, dots, hyphens, colons and brackets pass, so "host:8080" and "[::1]:80"
    // pass while "host/x" fails.
    if (!std::isalnum(u) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return false;
  }
  return true;
}

std::optional<std::string> UpdateBaseUrl() {
  return HostBased("VANTREL_UPDATE_HOST", VANTREL_UPDATE_HOST_DEFAULT, "http://", "/update/tarnel/", "update");
}

std::optional<std::string> FeedbackUrl() {
  return HostBased("VANTREL_FEEDBACK_HOST", VANTREL_FEEDBACK_HOST_DEFAULT, "http://", "/?a=zilo_feedback",
                   "feedback");
}

std::optional<std::string> AnalyticsCollectorUrl() {
  const std::string url = Configured("VANTREL_ANALYTICS_URL", VANTREL_ANALYTICS_URL_DEFAULT);
  if (url.empty()) {
    LogOnce("analytics", "no collector URL configured; the usage upload stays off");
    return std::nullopt;
  }
  if (url.rfind("http://", 0) != 0 || !IsPlainHostText(url.substr(7))) {
    LogOnce("analytics", "the configured collector URL is not http://address:port; the usage upload stays off");
    return std::nullopt;
  }
  return url;
}

std::string ServiceAvailabilityText() {
  const auto state = [](bool on) { return on ? "on" : "off"; };
  // Each URL function reads the environment again when called.
  return std::string("services: update ") + state(UpdateBaseUrl().has_value()) + ", analytics " +
         state(AnalyticsCollectorUrl().has_value()) + ", feedback " + state(FeedbackUrl().has_value());
}

}  // namespace vantrel::services
