/*
 * Byte-string helpers that split, join, trim, lower-case and cut out text; each returns a new
 * std::string.
 */
#include "app/services/system/text_utils.h"

#include <cctype>

namespace vantrel {

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  // Guards the loop below: find with an empty separator matches at start every time, so start
  // would never advance.
  if (separator.empty()) return {std::string(text)};
  size_t start = 0;
  for (size_t found = text.find(separator); found != std::string_view::npos;
       found = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, found - start));
    // The search resumes after the whole separator, so "a,,b," split on "," gives "a", "", "b",
    // "".
    start = found + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string JoinText(const std::vector<std::string>& pieces, char separator) {
  std::string joined;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined.push_back(separator);
    joined += pieces[i];
  }
  return joined;
}

std::string TrimChars(std::string_view text, std::string_view set) {
  const size_t first = text.find_first_not_of(set);
  // An empty text, or one made only of set characters, gives "".
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(set);
  return std::string(text.substr(first, last - first + 1));
}

std::string ToLowerAscii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

std::string TextBetween(std::string_view text, std::string_view opening, std::string_view closing,
                        bool closing_optional) {
  if (text.empty()) return {};
  size_t start = 0;
  if (!opening.empty()) {
    const size_t found = text.find(opening);
    if (found == std::string_view::npos) return {};
    start = found + opening.size();
  }
  size_t end = text.size();
  if (!closing.empty()) {
    // The closing is searched only after the opening, so "(a)(b)" with "(" and ")" gives "a".
    const size_t found = text.find(closing, start);
    if (found != std::string_view::npos) {
      end = found;
    } else if (!closing_optional) {
      return {};
    }
  }
  return std::string(text.substr(start, end - start));
}

}  // namespace vantrel
