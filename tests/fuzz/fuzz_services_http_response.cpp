// The services' HTTP response reader over arbitrary peer bytes. The bytes are
// placed in the receive buffer of an unconnected socket, so the header parser,
// the Content-Length check and both body readers run without any network.
// The reader's sources are compiled into this target (the program's modules
// are not part of the library build this target links).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/services/common/service_log.cpp"
#include "app/services/http/client_socket.cpp"
#include "app/services/http/gunzip.cpp"
#include "app/services/http/http_parse.cpp"
#include "app/services/http/http_response.cpp"
#include "app/services/system/program_folder.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vantrel::services;
  CClientSocket connection;
  connection.ReceiveBuffer().assign(reinterpret_cast<const char*>(data), size);
  std::atomic<bool> stop{false};
  HttpReadLimits limits;
  limits.max_passes = 3;
  limits.wait_ms = 0;
  limits.max_header_bytes = 4096;
  limits.max_body_bytes = 4096;
  CHttpResponse response(connection);
  const bool ok = ReadResponse(connection, stop, limits, &response);
  if (ok && response.StatusCode() != "200") std::abort();
  if (response.HeadersDone() && response.ContentLength() > limits.max_body_bytes) std::abort();
  return 0;
}
