/*
 * Performs one POST over a fresh CClientSocket. It connects with the stop flag, builds the request
 * and sends it in one Send call. ReadResponse then reads the answer into a local CHttpResponse,
 * whose status is logged on failure. The outcome tells a request that never went out apart from
 * one that went out without a readable 200 answer.
 */
#include "app/services/http/http_exchange.h"

#include <climits>

#include "app/services/common/service_log.h"
#include "app/services/http/http_request.h"

namespace vantrel::services {

PostOutcome PostToService(const std::string& address, int port, const std::string& target,
                          const std::string& host_header, const std::string& body, const std::atomic<bool>& stop,
                          const HttpReadLimits& limits) {
  PostOutcome outcome;
  CClientSocket connection;
  if (!connection.Connect(address, port, &stop)) return outcome;
  std::string request;
  BuildPostRequest(request, body, target, host_header);
  // Send takes an int length, so a request longer than INT_MAX is reported as not sent.
  if (request.size() > static_cast<size_t>(INT_MAX) ||
      connection.Send(request.data(), static_cast<int>(request.size())) < 0) {
    SERVICE_LOG("request to %s:%d not sent", address.c_str(), port);
    return outcome;
  }
  outcome.sent = true;
  CHttpResponse response(connection);
  outcome.answered_ok = ReadResponse(connection, stop, limits, &response);
  if (!outcome.answered_ok) {
    SERVICE_LOG("answer of %s:%d: status [%s]", address.c_str(), port, response.StatusCode().c_str());
  }
  return outcome;
}

}  // namespace vantrel::services
