// Small text helpers over narrow byte strings, shared by the HTTP client, the
// analytics reporter, the help pages and the run-parameter store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Pieces between occurrences of separator, scanning left to right. A text
// without the separator (also the empty text) gives one piece, the whole text;
// a text ending with the separator gives an empty last piece. An empty
// separator gives the whole text as one piece.
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);

// The pieces in order with separator between neighbours, none at the ends.
std::string JoinText(const std::vector<std::string>& pieces, char separator);

// text without leading and trailing characters that appear in set.
std::string TrimChars(std::string_view text, std::string_view set);

// Every byte through tolower of the locale in force.
std::string ToLowerAscii(std::string_view text);

// Text between the first `opening` and the following `closing`.
// - An empty opening starts at 0; an opening that is absent gives "".
// - An empty closing runs to the end; a closing that is absent gives "" unless
//   closing_optional, in which case the text runs to the end.
std::string TextBetween(std::string_view text, std::string_view opening, std::string_view closing,
                        bool closing_optional);

}  // namespace vantrel
