#include "app/controller/media_url.h"

namespace vantrel {
namespace {

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string BuildMediaUrl(std::string_view local_address, std::string_view port_text, std::string_view file_name) {
  std::string url = "http://";
  url.append(local_address).append(":").append(port_text).append("/");
  for (const char ch : PercentEncode(file_name)) {
    if (url.size() >= kMaxMediaUrlBytes) break;
    url += ch;
  }
  // A cut inside an escape would leave a "%" or "%X" that names another byte.
  const std::size_t percent = url.rfind('%');
  if (percent != std::string::npos && url.size() - percent < 3) url.resize(percent);
  return url;
}

}  // namespace vantrel
