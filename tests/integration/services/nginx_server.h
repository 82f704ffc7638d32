// nginx on 127.0.0.1 at a free port, run as a child process with its own
// prefix and configuration, serving a folder. Under /update/ every answer is
// gzip-compressed (sent chunked); under /plain/ nothing is compressed; under
// /post/ a POST is answered with the file, gzip-compressed and chunked.
#pragma once

#include <sys/types.h>

#include <string>

namespace vantrel::services::testing_support {

class NginxServer {
 public:
  // `root` is served; `prefix` receives the configuration, logs and pid file.
  NginxServer(const std::string& root, const std::string& prefix);
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool running() const { return pid_ > 0; }
  int port() const { return port_; }
  std::string HostText() const { return "127.0.0.1:" + std::to_string(port_); }
  // The access log so far (one line per request).
  std::string AccessLog() const;

 private:
  bool StartOnce();
  void StopChild();

  std::string root_;
  std::string prefix_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vantrel::services::testing_support
