// nginx on 127.0.0.1 at a free port, run as a child process with its own
// prefix and configuration, serving a folder: the reference peer of the
// services' and the media server's tests. Under /update/ every answer is
// gzip-compressed (sent chunked); under /plain/ nothing is compressed; under
// /post/ a POST is answered with the file, gzip-compressed and chunked;
// anywhere else files are served as they are, with byte ranges.
#pragma once

#include <string>

#include "tests/support/child_process.h"

namespace vantrel::testing_support {

class NginxServer {
 public:
  // `root` is served; `prefix` receives the configuration, logs and pid file.
  NginxServer(const std::string& root, const std::string& prefix);
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  bool running() const { return nginx_.started(); }
  int port() const { return port_; }
  std::string HostText() const { return "127.0.0.1:" + std::to_string(port_); }
  // The access log so far (one line per request).
  std::string AccessLog() const;

 private:
  bool StartOnce();

  std::string root_;
  std::string prefix_;
  test_support::ChildProcess nginx_;
  int port_ = 0;
};

}  // namespace vantrel::testing_support
