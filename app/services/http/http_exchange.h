// One POST exchange of the services: connect, send the request, read the
// answer, close. Every exchange uses a new connection.
#pragma once

#include <atomic>
#include <string>

#include "app/services/http/http_response.h"

namespace vantrel::services {

struct PostOutcome {
  bool sent = false;       // the whole request went out
  bool answered_ok = false;  // the answer was read and its status is "200"
};

// Connects to address:port (dotted IPv4), sends BuildPostRequest(body,
// target, host_header) and reads the answer with the caller's stop flag.
PostOutcome PostToService(const std::string& address, int port, const std::string& target,
                          const std::string& host_header, const std::string& body, const std::atomic<bool>& stop,
                          const HttpReadLimits& limits = {});

}  // namespace vantrel::services
