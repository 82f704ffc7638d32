// The reverse event channel of one Quenta connection: the socket on which the
// receiver sends heartbeats and playback events back, and the thread that
// reads it.
//
// The thread is started by the constructor and ended by the destructor, which
// shuts the socket down so that a blocked wait returns at once; it also ends
// by itself when the receiver closes the channel.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/unique_fd.h"

namespace tarnels::push {

struct ReverseChannelContext {
  std::function<std::string()> current_url_id;  // events must carry it
  std::function<bool()> reporting;              // false after a stop: events are dropped
  std::function<void(int)> raise_status;
};

class ReverseChannel {
 public:
  // Takes over a connected socket on which the reverse request was sent;
  // initial_bytes arrived behind the receiver's answer and are examined first.
  ReverseChannel(platform::UniqueFd fd, const std::string& session_id, ReverseChannelContext context,
                 std::string initial_bytes = {});
  ~ReverseChannel();
  ReverseChannel(const ReverseChannel&) = delete;
  ReverseChannel& operator=(const ReverseChannel&) = delete;

  // False once the receiver closed the channel (or the socket failed), also
  // when the channel's thread has not read the end of the stream yet.
  bool Open() const;
  // Asks the thread to end without waiting for it (it may be inside a status
  // callback that waits for the caller); Finished() tells when it has.
  void RequestStop();
  bool Finished() const { return finished_.load(); }

 private:
  void Run(const std::stop_token& stop);
  // Examines one receive as it arrives and answers or reports what it holds.
  void Handle(class EventScanner& scanner, std::string_view received);

  platform::UniqueFd fd_;
  const std::string heartbeat_reply_;
  ReverseChannelContext context_;
  std::string initial_bytes_;  // read only by the thread
  std::atomic<bool> open_{true};
  std::atomic<bool> finished_{false};
  std::jthread thread_;  // last member: started after everything it reads
};

}  // namespace tarnels::push
