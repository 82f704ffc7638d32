// Receiver answers are searched with GetXmlValue; it must never read past the
// text or write past the output buffer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sender/core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char out[16] = {};
  tarnels::GetXmlValue(text.c_str(), "<integer>", "</integer>", out, sizeof out);
  char header[64] = {};
  tarnels::GetXmlValue(text.c_str(), "Content-Type: ", "\r\n", header, sizeof header);
  return 0;
}
