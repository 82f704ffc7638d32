// A scripted HTTP peer on 127.0.0.1: accepts connections one at a time,
// records each request's bytes and answers with the bytes the test chose,
// optionally in pieces with pauses between them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace vantrel::services::testing_support {

struct ScriptedAnswer {
  std::vector<std::string> pieces;
  std::chrono::milliseconds pause{0};  // before every piece but the first
  bool close_after = true;             // false: the peer keeps the connection open until the client closes it
};

class LoopbackServer {
 public:
  using Script = std::function<ScriptedAnswer(const std::string& request)>;

  explicit LoopbackServer(Script script);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Every byte received on each finished connection, in order.
  std::vector<std::string> Requests() const;
  // Waits (at most `timeout`) until `count` connections have finished.
  bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void Serve(std::stop_token stop);
  void Answer(int client, std::stop_token stop);

  Script script_;
  platform::UniqueFd listener_;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable finished_;
  std::vector<std::string> requests_;
  std::jthread thread_;
};

}  // namespace vantrel::services::testing_support
