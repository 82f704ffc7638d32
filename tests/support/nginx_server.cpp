#include "tests/support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/unique_fd.h"

extern char** environ;

namespace vantrel::testing_support {
namespace {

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

NginxServer::~NginxServer() { StopChild(); }

bool NginxServer::StartOnce() {
  port_ = FreeLoopbackPort();
  if (port_ == 0) return false;
  const std::string conf = prefix_ + "/nginx.conf";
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
  const std::string error_log = prefix_ + "/error.log";
  const char* argv[] = {"nginx", "-p", prefix_.c_str(), "-c", conf.c_str(), "-e", error_log.c_str(), nullptr};
  pid_t child = -1;
  if (posix_spawn(&child, "/usr/sbin/nginx", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  pid_ = child;
  for (int i = 0; i < 250; ++i) {
    if (Accepts(port_)) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {  // exited: port taken or bad configuration
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  StopChild();
  return false;
}

void NginxServer::StopChild() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string NginxServer::AccessLog() const {
  std::ifstream in(prefix_ + "/access.log");
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace vantrel::testing_support
