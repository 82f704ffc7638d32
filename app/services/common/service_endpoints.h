// Addresses of the maker's online services. Each is fixed at build time
// (CMake cache variables VANTREL_UPDATE_HOST, VANTREL_ANALYTICS_URL,
// VANTREL_FEEDBACK_HOST) and can be overridden by the environment variable of
// the same name; a variable that is set, even to an empty value, wins.
// With nothing configured a service is off: its getter returns nullopt and the
// fact is logged once, so that no request ever goes to an address nobody chose.
#pragma once

#include <optional>
#include <string>

namespace vantrel::services {

// "http://" + update host + "/update/tarnel/".
std::optional<std::string> UpdateBaseUrl();
// The collector URL as configured, "http://" + address + ":" + port.
std::optional<std::string> AnalyticsCollectorUrl();
// "http://" + feedback host + "/?a=zilo_feedback".
std::optional<std::string> FeedbackUrl();

// One line for the program log saying which services are configured, e.g.
// "services: update on, analytics off, feedback off".
std::string ServiceAvailabilityText();

// A host[:port] text that can go between "http://" and a path: letters,
// digits, '.', '-', ':', '[' and ']' only.
bool IsPlainHostText(const std::string& host);

}  // namespace vantrel::services
