/*
 * Starts nginx as a child process on a loopback port the kernel picks, with a configuration file
 * written into the prefix folder. The constructor calls StartOnce up to three times until one
 * succeeds. Each try picks a port, writes the configuration for that port and launches nginx, then
 * polls the port until it accepts, nginx ends, or about five seconds pass. AccessLog reads the log
 * file that the configuration places in the prefix.
 */
#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/unique_fd.h"

namespace vantrel::testing_support {
namespace {

// Binding to port 0 lets the kernel choose a free port, which getsockname then reports; the result
// is 0 if either call fails. The socket closes on return, so another process can take the port
// before nginx binds it, and the constructor retries for that reason.
int FreeLoopbackPort() {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return 0;
  return ntohs(address.sin_port);
}

// True once something listens on the port; a refused connect gives false.
bool Accepts(int port) {
  platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
}

}  // namespace

NginxServer::NginxServer(const std::string& root, const std::string& prefix) : root_(root), prefix_(prefix) {
  for (int attempt = 0; attempt < 3 && !running(); ++attempt) StartOnce();
}

bool NginxServer::StartOnce() {
  port_ = FreeLoopbackPort();
  if (port_ == 0) return false;
  const std::string conf = prefix_ + "/nginx.conf";
  // With daemon off and master_process off, nginx stays in the foreground as the one child
  // process, so ChildProcess can watch it and stop it.
  std::ofstream(conf, std::ios::trunc)
      << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "error_log " << prefix_ << "/error.log;\npid " << prefix_ << "/nginx.pid;\n"
      << "events { worker_connections 64; }\n"
      << "http {\n"
      << "  access_log " << prefix_ << "/access.log;\n"
      << "  client_body_temp_path " << prefix_ << "/body;\n  proxy_temp_path " << prefix_ << "/proxy;\n"
      << "  fastcgi_temp_path " << prefix_ << "/fastcgi;\n  uwsgi_temp_path " << prefix_ << "/uwsgi;\n"
      << "  scgi_temp_path " << prefix_ << "/scgi;\n"
      << "  types { text/plain txt ini; application/octet-stream exe; video/mp4 mp4;"
      << " application/vnd.debian.binary-package deb; }\n"
      << "  default_type application/octet-stream;\n"
      << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root_ << ";\n"
      << "    location /update/ { gzip on; gzip_min_length 1; gzip_http_version 1.0;"
      << " gzip_types text/plain application/octet-stream; }\n"
      << "    location /plain/ { gzip off; }\n"
      // POSTs to static files are answered with the file (gzip'd and chunked), for the services' own client.
      << "    location /post/ { gzip on; gzip_min_length 1; gzip_types text/plain; error_page 405 =200 $uri; }\n"
      << "  }\n}\n";
  nginx_ = test_support::ChildProcess({"/usr/sbin/nginx", "-p", prefix_, "-c", conf, "-e", prefix_ + "/error.log"});
  // 250 polls with a 20 ms wait each give nginx about five seconds to start listening.
  for (int i = 0; i < 250 && nginx_.started(); ++i) {
    if (Accepts(port_)) return true;
    // Ended by itself: the port was taken meanwhile, or the configuration is bad.
    if (nginx_.WaitFor(std::chrono::milliseconds(20)) != test_support::ChildProcess::kStillRunning) return false;
  }
  nginx_.Stop(std::chrono::seconds(5));
  return false;
}

// If the file cannot be opened, nothing is inserted and the result is an empty string.
std::string NginxServer::AccessLog() const {
  std::ifstream in(prefix_ + "/access.log");
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace vantrel::testing_support
