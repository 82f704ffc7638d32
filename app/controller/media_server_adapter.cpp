/*
 * Puts the program's media server behind MediaFileServer: each call is forwarded unchanged, and
 * the server is built with options whose log callback writes every line to the log file.
 */
#include "app/controller/media_server_adapter.h"

#include "app/services/log/log_file.h"

namespace vantrel {
namespace {

mediaserver::MediaServer::Options ServerOptions() {
  mediaserver::MediaServer::Options options;
  options.log = [](const std::string& line) { CLogFile::WriteLine(line); };
  return options;
}

}  // namespace

MediaServerAdapter::MediaServerAdapter() : server_(ServerOptions()) {}

bool MediaServerAdapter::Start() { return server_.StartMediaServer(); }

void MediaServerAdapter::ServeFile(const std::string& path) { server_.ChooseFile(path); }

std::string MediaServerAdapter::PortText() const { return server_.PortText(); }

}  // namespace vantrel
