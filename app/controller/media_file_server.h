// The program's media server as the controller sees it: it serves the one
// chosen file to the receiver, which fetches it by URL.
#pragma once

#include <string>

namespace vantrel {

class MediaFileServer {
 public:
  virtual ~MediaFileServer() = default;
  // Starts listening (the first free port from 8880). False when no port works.
  virtual bool Start() = 0;
  // The file to serve, by full path: its folder becomes the server's root.
  virtual void ServeFile(const std::string& path) = 0;
  // The listening port as decimal text.
  virtual std::string PortText() const = 0;
};

}  // namespace vantrel
