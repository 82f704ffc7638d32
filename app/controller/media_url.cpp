#include "app/controller/media_url.h"

#include "app/mediaserver/folder_listing.h"

namespace vantrel {

std::string BuildMediaUrl(std::string_view local_address, std::string_view port_text, std::string_view file_name) {
  std::string url = "http://";
  url.append(local_address).append(":").append(port_text).append("/");
  for (const char ch : mediaserver::UrlEncodePart(file_name)) {
    if (url.size() >= kMaxMediaUrlBytes) break;
    url += ch;
  }
  // A cut inside an escape would leave a "%" or "%X" that names another byte.
  const std::size_t percent = url.rfind('%');
  if (percent != std::string::npos && url.size() - percent < 3) url.resize(percent);
  return url;
}

}  // namespace vantrel
