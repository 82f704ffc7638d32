// The program's media server (app/mediaserver) behind MediaFileServer.
#pragma once

#include "app/controller/media_file_server.h"
#include "app/mediaserver/media_server.h"

namespace vantrel {

class MediaServerAdapter : public MediaFileServer {
 public:
  MediaServerAdapter();
  bool Start() override;
  void ServeFile(const std::string& path) override;
  std::string PortText() const override;

 private:
  mediaserver::MediaServer server_;
};

}  // namespace vantrel
