#include "sender/push/event_scanner.h"

#include <algorithm>
#include <array>

namespace tarnels::push {
namespace {

// How request lines (and answers) begin; a message starts with one of these
// at the start of a line.
constexpr std::array<std::string_view, 4> kMessageStarts = {"POST ", "GET ", "PUT ", "HTTP/"};
// What is kept of an overlong message: enough for every word to be found
// across the cut.
constexpr size_t kKeptTail = 64;

bool Contains(std::string_view text, std::string_view word) {
  return !word.empty() && text.find(word) != std::string_view::npos;
}

// Position of the first message start at or after from (never at 0); npos when none.
size_t NextMessageStart(std::string_view text, size_t from) {
  for (size_t line = text.find('\n', from == 0 ? 0 : from - 1); line != std::string_view::npos;
       line = text.find('\n', line + 1)) {
    const std::string_view rest = text.substr(line + 1);
    for (std::string_view start : kMessageStarts)
      if (rest.starts_with(start)) return line + 1;
  }
  return std::string_view::npos;
}

}  // namespace

void EventScanner::Examine(Message& message, std::string_view current_url_id, Findings& findings) {
  if (!message.heartbeat && Contains(message.text, "heartbat")) {
    message.heartbeat = true;
    ++findings.heartbeats;
  }
  if (!message.occupy_word && Contains(message.text, "occupy")) {
    message.occupy_word = true;
    ++findings.occupy_words;
  }
  if (!message.occupy_request && IsOccupyMessage(message.text)) {
    message.occupy_request = true;
    ++findings.occupy_requests;
  }
  if (Contains(message.text, "/event") && Contains(message.text, current_url_id)) {
    for (const int code : PlaybackCodes(message.text)) {
      if (std::find(message.codes.begin(), message.codes.end(), code) != message.codes.end()) continue;
      message.codes.push_back(code);
      findings.codes.push_back(code);
    }
  }
}

EventScanner::Findings EventScanner::Append(std::string_view bytes, std::string_view current_url_id) {
  Findings findings;
  current_.text.append(bytes);
  // Every message start in the text ends the message before it.
  for (size_t start = NextMessageStart(current_.text, 1); start != std::string::npos;
       start = NextMessageStart(current_.text, 1)) {
    Message finished = std::move(current_);
    current_ = Message();
    current_.text = finished.text.substr(start);
    finished.text.resize(start);
    Examine(finished, current_url_id, findings);
  }
  Examine(current_, current_url_id, findings);
  // A message that never ends is examined as it stands; only its tail is kept,
  // with what it already said, so nothing is reported twice.
  if (current_.text.size() > max_message_bytes_) current_.text.erase(0, current_.text.size() - kKeptTail);
  return findings;
}

}  // namespace tarnels::push
