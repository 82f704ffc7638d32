/*
 * Splits a URL into scheme, host, port and path in one character scan. It also turns a host name
 * into its first IPv4 address with getaddrinfo. ParseUrl checks nothing beyond the port range.
 * ResolveHostAddress returns empty text on any failure.
 */
#include "app/services/http/url.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <memory>

#include "app/services/common/service_log.h"

namespace vantrel::services {
namespace {

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int PortValue(const std::string& digits) {
  // Six or more digits cannot be in 1..65535 and are refused before stoi, which throws on values
  // too large for int.
  if (digits.size() > 5) return 0;
  const int value = std::stoi(digits);
  return value >= 1 && value <= 65535 ? value : 0;
}

}  // namespace

UrlParts ParseUrl(std::string_view url) {
  UrlParts parts;
  std::string token;
  std::string port_token;
  bool have_port = false;
  for (const char c : url) {
    if (c == ':') {
      if (parts.scheme.empty()) {
        parts.scheme = std::move(token);
        token.clear();
      } else if (parts.host.empty()) {
        parts.host = std::move(token);
        token.clear();
      }
      // otherwise the ":" is dropped and the token kept
    } else if (c == '/' || c == '?') {
      // Empty tokens, such as those between the slashes after "http:", are skipped.
      if (token.empty()) continue;
      if (parts.host.empty()) {
        parts.host = std::move(token);
        token.clear();
      } else if (!have_port && AllDigits(token)) {
        port_token = std::move(token);
        token.clear();
        have_port = true;
      } else {
        // Once host and port are taken, "/" and "?" stay in the path text, so "a/b?c" keeps its
        // separators.
        token += c;
      }
    } else {
      token += c;
    }
  }
  if (!token.empty()) {
    if (parts.host.empty()) {
      parts.host = std::move(token);
    } else if (!have_port && AllDigits(token)) {
      port_token = std::move(token);
      have_port = true;
    } else {
      parts.path = std::move(token);
    }
  }
  if (have_port) parts.port = PortValue(port_token);
  return parts;
}

std::string ResolveHostAddress(const std::string& host) {
  addrinfo hints{};
  hints.ai_flags = AI_PASSIVE;
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (result != 0 || found == nullptr) {
    SERVICE_LOG("cannot resolve [%s]: %s", host.c_str(), gai_strerror(result));
    return {};
  }
  // The list is freed by the unique_ptr on every return below.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    char text[INET_ADDRSTRLEN] = {};
    // The first entry that converts is returned; entries of other families or without an address
    // are skipped.
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text)) != nullptr) return text;
  }
  return {};
}

}  // namespace vantrel::services
