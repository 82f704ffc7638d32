// Examines what a receiver sends on the reverse event channel or the event
// port as it arrives, without waiting for complete HTTP messages: a message
// with bare line feeds, without its blank line or with an overstated
// Content-Length is seen all the same.
//
// The byte stream is cut into messages where a request line begins (after a
// line feed, or at the start); each message is examined again whenever bytes
// arrive for it, and what it says (a heartbeat, a take-over, playback words)
// is reported once per message, however it was split across receives.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sender/push/quenta_messages.h"

namespace tarnels::push {

class EventScanner {
 public:
  // What the bytes of one Append revealed that had not been seen before.
  struct Findings {
    int heartbeats = 0;       // messages holding "heartbat": one reply each
    int occupy_words = 0;     // messages holding "occupy" (logged on the reverse channel)
    int occupy_requests = 0;  // messages holding "POST /occupy" (a take-over on the event port)
    std::vector<int> codes;   // playback codes newly found in "/event" messages for current_url_id
  };

  explicit EventScanner(size_t max_message_bytes = kMaxMessageBytes) : max_message_bytes_(max_message_bytes) {}

  Findings Append(std::string_view bytes, std::string_view current_url_id);

 private:
  struct Message {
    std::string text;
    bool heartbeat = false;
    bool occupy_word = false;
    bool occupy_request = false;
    std::vector<int> codes;
  };
  static void Examine(Message& message, std::string_view current_url_id, Findings& findings);

  size_t max_message_bytes_;
  Message current_;
};

}  // namespace tarnels::push
