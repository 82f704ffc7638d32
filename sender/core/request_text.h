// Builder of the protocol texts the sender writes: one header line at a time,
// each ending in CR LF, then the empty line and an optional body. Every
// request of the mirroring, RAOP and Quenta dialogues is built with it.
#pragma once

#include <string>
#include <string_view>

namespace tarnels {

class RequestText {
 public:
  // Appends a + b and CR LF.
  RequestText& Line(std::string_view a, std::string_view b = {}) {
    text_.append(a).append(b).append(kLineEnd);
    return *this;
  }
  // Appends a + the decimal text of number and CR LF.
  RequestText& Line(std::string_view a, int number) { return Line(a, std::to_string(number)); }
  RequestText& Line(std::string_view a, size_t number) { return Line(a, std::to_string(number)); }
  RequestText& Line(std::string_view a, const char* b) { return Line(a, std::string_view(b)); }
  RequestText& Line(std::string_view a, const std::string& b) { return Line(a, std::string_view(b)); }

  // The header block closed by the empty line, followed by body.
  std::string Finish(std::string_view body = {}) {
    text_.append(kLineEnd).append(body);
    return std::move(text_);
  }
  // The lines as they stand, without a closing empty line (a body made of lines).
  std::string Lines() { return std::move(text_); }

  static constexpr std::string_view kLineEnd = "\r\n";

 private:
  std::string text_;
};

}  // namespace tarnels
